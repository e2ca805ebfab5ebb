#include "utils/json_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "toolkit/off_loop.h"

namespace quenmar {

namespace {

// Builds the value from the parser's events (nlohmann's SAX interface) and stops
// the parse at the first list or object nested deeper than allowed, or at the
// first value past the most a document may hold, before it is built.
class DepthLimitedBuilder {
public:
    using Json = ordered_json;

    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value) != nullptr; }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value) != nullptr; }
    bool string(Json::string_t& value) { return place(std::move(value)) != nullptr; }
    // JSON text has no binary values.
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t& name) {
        member_ = &(*open_.back())[std::move(name)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

    Json take() { return std::move(root_); }

private:
    // Puts value where the document is: the root, the next item of the open list or
    // the member whose key came last.
    template <typename V>
    Json* place(V&& value) {
        if (++values_ > kJsonValues)
            return nullptr;
        if (open_.empty()) {
            root_ = Json(std::forward<V>(value));
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.emplace_back(std::forward<V>(value));
            return &parent.back();
        }
        *member_ = Json(std::forward<V>(value));
        return member_;
    }
    bool open(Json container) {
        if (open_.size() >= std::size_t(kJsonDepth))
            return false;
        Json* placed = place(std::move(container));
        if (!placed)
            return false;
        open_.push_back(placed);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json root_;
    // The lists and objects not closed yet, outermost first. A pointer stays valid
    // while its container is open: only its parent's growth could move it, and the
    // parent takes nothing new before it closes.
    std::vector<Json*> open_;
    Json* member_ = nullptr;
    std::size_t values_ = 0;
};

}  // namespace

std::optional<ordered_json> readJson(QByteArrayView text) {
    DepthLimitedBuilder builder;
    const char* begin = text.data();
    // Malformed UTF-8 inside a text fails the parse too.
    if (!ordered_json::sax_parse(begin, begin + text.size(), &builder, nlohmann::json::input_format_t::json, true,
                                 false))
        return std::nullopt;
    return builder.take();
}

QCoro::Task<std::optional<ordered_json>> readJsonOffLoop(QByteArray text) {
    auto parsing = toolkit::awaitOffLoop([text = std::move(text)] { return readJson(text); });
    co_return co_await std::move(parsing);
}

}  // namespace quenmar
