/*
 * Gives checked access to the parts of a multipart/form-data request. The constructor rejects any
 * other request. field and file both go through part, which throws BadRequest for a missing name;
 * field then requires that the part has no file name, and file that it has one. The form holds a
 * reference to the request, so it must not outlive it.
 */
#include "sim/multipart_form.h"

#include "sim/bad_request.h"

namespace quenmar::sim {

MultipartForm::MultipartForm(const httplib::Request& request) : request_(request) {
    if (!request.is_multipart_form_data())
        throw BadRequest("Send the request as multipart/form-data");
}

// Both has and part look in request.files, where httplib also keeps text fields, so this is true
// for either kind of part.
bool MultipartForm::has(const std::string& name) const { return request_.has_file(name); }

std::string MultipartForm::field(const std::string& name) const {
    const auto& found = part(name);
    if (!found.filename.empty())
        throw BadRequest("\"" + name + "\" must be a form field, not a file");
    return found.content;
}

const httplib::MultipartFormData& MultipartForm::file(const std::string& name) const {
    const auto& found = part(name);
    if (found.filename.empty())
        throw BadRequest("\"" + name + "\" must be a file part with a file name");
    return found;
}

const httplib::MultipartFormData& MultipartForm::part(const std::string& name) const {
    const auto found = request_.files.find(name);
    if (found == request_.files.end())
        throw BadRequest("Missing form part \"" + name + "\"");
    return found->second;
}

}  // namespace quenmar::sim
