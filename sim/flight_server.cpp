/*
 * Handles flight uploads behind a bearer check on cloud accounts. flightOf parses the multipart
 * form and cross-checks the JSON "data" field against the file part and the "upload-length"
 * header, throwing BadRequest on any mismatch. upload then adds the account and device key from
 * the bearer check and hands the flight to the cloud state, answering 201 with the file's name,
 * hash and size, or 409 when the cloud refuses it as a duplicate.
 */
#include "sim/flight_server.h"

#include <openssl/evp.h>

#include <charconv>

#include "sim/bad_request.h"
#include "sim/base64.h"
#include "sim/bearer_check.h"
#include "sim/multipart_form.h"

namespace quenmar::sim {

namespace {

std::size_t uploadLength(const httplib::Request& request) {
    const std::string text = request.get_header_value("upload-length");
    std::size_t length = 0;
    // from_chars takes only unsigned decimal digits: "1024" gives 1024, while "1024 ", "+1024" or
    // an overflowing value fail; the empty check covers a missing header.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw BadRequest("\"upload-length\" must give the file's length in bytes");
    return length;
}

// The member of the upload's description, when it has the wanted JSON type.
const nlohmann::json& member(const nlohmann::json& data, const char* name,
                             bool (nlohmann::json::*hasType)() const noexcept) {
    // The pointer to member picks the type test, such as is_string; the const operator[] is used
    // only after contains confirms the member exists.
    if (!data.contains(name) || !(data[name].*hasType)())
        throw BadRequest(std::string("\"data\" needs the member \"") + name + "\" of the right type");
    return data[name];
}

}  // namespace

FlightServer::FlightServer(State& state) : HttpServer("flights", state) {
    post("/v1/flights/upload",
         BearerCheck::guard(state.cloud(), [this](const auto& request, const BearerCheck& check, const auto&) {
             return upload(request, check);
         }));
}

std::string FlightServer::hashOf(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("digest failed");
    std::string hash = Base64::encode(std::string_view(reinterpret_cast<const char*>(digest), length));
    // A 32-byte SHA-256 encodes to 44 Base64 characters ending in one '='; cutting the padding
    // leaves 43.
    hash.erase(hash.find_last_not_of('=') + 1);
    return hash;
}

Reply FlightServer::upload(const httplib::Request& request, const BearerCheck& check) const {
    FlightUpload flight = flightOf(request);
    // Account and device come from the bearer check, not from anything the form claims.
    flight.account = check.account()->id;
    flight.deviceKey = check.deviceKey();
    // The answer is built before the flight is moved into the cloud state, which leaves the
    // moved-from fields unusable.
    const nlohmann::ordered_json answer = {
        {"filename", flight.filename}, {"hash", flight.hash}, {"size", flight.bytes.size()}};
    if (!state().cloud().addUpload(std::move(flight)))
        return Reply::json({{"error", "duplicate"}, {"error_description", "The account already holds this flight"}},
                           409);
    return Reply::json(answer, 201);
}

FlightUpload FlightServer::flightOf(const httplib::Request& request) {
    const MultipartForm form(request);
    const auto data = nlohmann::json::parse(form.field("data"), nullptr, false);
    if (!data.is_object())
        throw BadRequest("\"data\" must be a JSON object");
    const auto& file = form.file("file");

    FlightUpload flight;
    flight.filename = member(data, "filename", &nlohmann::json::is_string).get<std::string>();
    flight.hash = member(data, "hash", &nlohmann::json::is_string).get<std::string>();
    flight.mine = member(data, "mine", &nlohmann::json::is_boolean).get<bool>();
    // is_number_unsigned rejects negative and fractional sizes; nlohmann parses non-negative
    // integers as unsigned.
    const auto size = member(data, "size", &nlohmann::json::is_number_unsigned).get<std::size_t>();
    // Three lengths must agree: the declared size, the header, and the bytes actually received.
    if (size != file.content.size() || uploadLength(request) != file.content.size())
        throw BadRequest("\"size\" and \"upload-length\" must both give the file's length");
    if (flight.filename != file.filename)
        throw BadRequest("\"filename\" must be the file part's file name");
    // The comparison is exact, so a hash that keeps its '=' padding or uses hex is refused.
    if (flight.hash != hashOf(file.content))
        throw BadRequest("\"hash\" is not the file's SHA-256 in Base64 without \"=\"");
    flight.bytes = file.content;
    return flight;
}

}  // namespace quenmar::sim
