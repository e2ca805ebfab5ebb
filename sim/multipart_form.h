#pragma once

#include <string>

#include <httplib.h>

namespace quenmar::sim {

// The parts of a multipart/form-data request as httplib parsed them. A missing
// part, or a text part where a file is wanted and back, is a BadRequest.
class MultipartForm {
public:
    // Throws BadRequest when the request is not multipart/form-data.
    explicit MultipartForm(const httplib::Request& request);

    bool has(const std::string& name) const;
    // A text part: one without a file name.
    std::string field(const std::string& name) const;
    // A file part: one with a file name.
    const httplib::MultipartFormData& file(const std::string& name) const;

private:
    const httplib::MultipartFormData& part(const std::string& name) const;

    const httplib::Request& request_;
};

}  // namespace quenmar::sim
