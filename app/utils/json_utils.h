#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "utils/date_time.h"
#include "utils/json_value.h"
#include "utils/number_text.h"

// Lets QString go in and out of JSON values as UTF-8 text.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
    template <typename Json>
    static void to_json(Json& value, const QString& text) {
        value = text.toStdString();
    }
    template <typename Json>
    static void from_json(const Json& value, QString& text) {
        text = QString::fromStdString(value.template get<std::string>());
    }
};
}  // namespace nlohmann

namespace quenmar {

// The text form of a JSON value: a string unchanged, an integer in decimal, a
// floating-point number in its shortest form that reads back the same, always with
// a fraction or an exponent ("5.0", "0.25", "1e+21"), "true", "false", "null";
// lists as "[a, b]" and objects as "{key: value}". Raises for a value nested deeper
// than kJsonDepth, which no document read through readJson holds.
QString jsonText(const ordered_json& value);

// The value along path through nested objects, not copied; null when a key is
// missing, an intermediate value is not an object, or the final value is null.
const ordered_json* jsonMember(const ordered_json& json, const std::vector<std::string>& path,
                               std::size_t recurrentIndex = 0);
// jsonMember's value, or a JSON null in its place.
const ordered_json& jsonMemberOrNull(const ordered_json& json, const std::vector<std::string>& path);

// A colour from its text form: "#RRGGBB", "#AARRGGBB", "rgb(...)", "rgba(...)",
// "hsl(...)", "hsla(...)", or an integer ARGB value. Null for other texts;
// raises for a malformed text of one of the named forms.
std::optional<QColor> deserializeColor(const QString& value);

namespace json_detail {
std::optional<bool> readBool(const QString& text);
std::optional<QDateTime> readDateTime(const QString& text);
std::chrono::milliseconds readDuration(const QString& text);
[[noreturn]] void unsupportedType(const std::type_info& type);
[[noreturn]] void wrongType(const std::string& key, const ordered_json& value, const std::type_info& type);
[[noreturn]] void pathTooShort(std::size_t index, std::size_t length);

template <typename T, typename N>
std::optional<T> narrowInteger(N value) {
    if (!std::in_range<T>(value))
        return std::nullopt;
    return static_cast<T>(value);
}
}  // namespace json_detail

// Member key of json, read through its text form and converted to T (bool, an
// integer type, a floating-point type, QDateTime, DateTime, std::chrono::milliseconds,
// QColor or QString). Null when the member is missing or its text does not
// convert; raises for a duration that is not an integer and for any other T.
template <typename T>
std::optional<T> parse(const ordered_json& json, const std::string& key) {
    using namespace json_detail;
    if (!json.is_object())
        return std::nullopt;
    const auto member = json.find(key);
    if (member == json.end())
        return std::nullopt;
    const QString text = jsonText(*member);
    if constexpr (std::is_same_v<T, bool>) {
        return readBool(text);
    } else if constexpr (std::is_integral_v<T>) {
        const auto number = readInteger(text);
        return number ? narrowInteger<T>(*number) : std::nullopt;
    } else if constexpr (std::is_floating_point_v<T>) {
        const auto number = readDouble(text);
        return number ? std::optional<T>(static_cast<T>(*number)) : std::nullopt;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return readDateTime(text);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return DateTime::parse(text);
    } else if constexpr (std::is_same_v<T, std::chrono::milliseconds>) {
        return readDuration(text);
    } else if constexpr (std::is_same_v<T, QColor>) {
        return deserializeColor(text);
    } else if constexpr (std::is_same_v<T, QString>) {
        return text;
    } else {
        unsupportedType(typeid(T));
    }
}

// The value along path through nested objects, starting at path[recurrentIndex].
// Null when a key is missing, an intermediate value is not an object, or the final
// value is null. The final value is never converted, except to text for QString;
// for bool, an integer type or double a value of another type raises (a JSON value
// itself comes uncopied from jsonMember). A path shorter than recurrentIndex + 1
// raises.
template <typename T>
std::optional<T> getJsonValue(const ordered_json& json, const std::vector<std::string>& path,
                              std::size_t recurrentIndex = 0) {
    using namespace json_detail;
    const ordered_json* member = jsonMember(json, path, recurrentIndex);
    if (!member)
        return std::nullopt;
    const std::string& key = path.back();
    if constexpr (std::is_same_v<T, QString>) {
        return jsonText(*member);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!member->is_boolean())
            wrongType(key, *member, typeid(T));
        return member->template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        std::optional<T> value;
        if (member->is_number_unsigned())
            value = narrowInteger<T>(member->template get<std::uint64_t>());
        else if (member->is_number_integer())
            value = narrowInteger<T>(member->template get<std::int64_t>());
        if (!value)
            wrongType(key, *member, typeid(T));
        return value;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!member->is_number_float())
            wrongType(key, *member, typeid(T));
        return static_cast<T>(member->template get<double>());
    } else {
        unsupportedType(typeid(T));
    }
}

}  // namespace quenmar
