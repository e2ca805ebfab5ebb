/*
 * Factory functions that fill a Reply: documents carry their bytes in body, while files are held
 * through a shared FileBody whose full size becomes the sent count.
 */
#include "sim/reply.h"

namespace quenmar::sim {

Reply Reply::text(std::string body, std::string contentType, int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}

Reply Reply::json(const nlohmann::ordered_json& value, int status) {
    return text(value.dump(), "application/json; charset=utf-8", status);
}

Reply Reply::file(std::string bytes, std::string contentType) {
    return file(FileBody::ofBytes(std::move(bytes)), std::move(contentType));
}

Reply Reply::file(std::shared_ptr<const FileBody> bytes, std::string contentType) {
    // Starts from an empty text body so the status stays 200; count covers the whole file until a
    // range narrows it.
    Reply reply = text({}, std::move(contentType));
    reply.count = bytes->size();
    reply.source = std::move(bytes);
    return reply;
}

Reply Reply::error(int status, std::string message) {
    return text(std::move(message) + "\n", "text/plain; charset=utf-8", status);
}

}  // namespace quenmar::sim
