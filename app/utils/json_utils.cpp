/*
 * Turns JSON values into display text, walks member paths, and reads colours, booleans, times and
 * durations from text. jsonText recurses through textAt, which formats floating-point numbers with
 * doubleText. deserializeColor picks a parser by prefix; the rgb and hsl parsers read numbers
 * through ColorNumbers and pack them with argb. Malformed input throws toolkit::Error, while
 * nesting beyond kJsonDepth throws toolkit::Refusal.
 */
#include "utils/json_utils.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cxxabi.h>
#include <memory>

#include "toolkit/error.h"
#include "toolkit/refusal.h"

namespace quenmar {

namespace {

// Shortest text that reads back as the same number, laid out as ECMAScript does
// (plain digits for exponents from -7 to 20, otherwise "1e+21"), plus ".0" when
// the result would look like an integer.
QString doubleText(double number) {
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // The sign is taken apart so that the layout below works on the magnitude alone; signbit keeps
    // -0.0 as "-0.0".
    const QString sign = std::signbit(number) ? QStringLiteral("-") : QString();
    char buffer[64];
    // to_chars with no precision gives the shortest digits that read back to the same double.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number), std::chars_format::scientific).ptr;
    const std::string scientific(buffer, end);  // "d.ddde+XX"
    const auto exponentAt = scientific.find('e');
    std::string digits = scientific.substr(0, exponentAt);
    // digits now holds the significand digits without the point, and k is how many there are.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(exponentAt + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // position of the decimal point after the first digit
    std::string text;
    // An integral value padded with zeros: 1.5e2 gives digits "15", n 3, k 2, so "150.0".
    if (k <= n && n <= 21) {
        text = digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        text = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        text = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        // Exponent form for the rest: 1e21 gives n 22, so "1e+21", and 1.5e-7 gives n -6, so
        // "1.5e-7".
        text = digits.substr(0, 1);
        if (k > 1)
            text += "." + digits.substr(1);
        text += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return sign + QString::fromStdString(text);
}

QString typeName(const std::type_info& type) {
    int status = 0;
    // Demangles through the Itanium ABI call and falls back to the raw name when it fails. The
    // unique_ptr frees the buffer the call allocates.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

[[noreturn]] void malformedColor(const QString& value) {
    throw toolkit::Error(QStringLiteral("Not a valid colour: ") + value);
}

// The pieces a colour function is made of: runs of digits and full stops.
class ColorNumbers {
public:
    // Collects every run of digits and full stops whatever separates them, so "rgb(10, 20, 30)"
    // gives "10", "20" and "30". An index with no run throws.
    ColorNumbers(const QString& value) : value_(value) {
        static const QRegularExpression run(QStringLiteral("[0-9.]+"));
        for (auto it = run.globalMatch(value); it.hasNext();)
            runs_.append(it.next().captured());
    }

    qint64 integer(int index) const {
        const auto number = readInteger(at(index));
        if (!number)
            malformedColor(value_);
        return *number;
    }

    double real(int index) const {
        const auto number = readDouble(at(index));
        if (!number)
            malformedColor(value_);
        return *number;
    }

private:
    QString at(int index) const {
        if (index >= runs_.size())
            malformedColor(value_);
        return runs_[index];
    }

    QString value_;
    QStringList runs_;
};

QRgb argb(qint64 alpha, qint64 red, qint64 green, qint64 blue) {
    // Only the low 8 bits of each channel are kept before packing them as alpha, red, green, blue.
    return static_cast<QRgb>(((alpha & 255) << 24) | ((red & 255) << 16) | ((green & 255) << 8) | (blue & 255));
}

QRgb rgbColor(const QString& value, bool withOpacity) {
    const ColorNumbers numbers(value);
    qint64 alpha = 255;
    if (withOpacity) {
        // Opacity is a fraction scaled to 0..255 and truncated, so 0.5 gives 127. The range check
        // comes first because converting an out-of-range double to an integer is undefined; NaN
        // fails it too.
        const double scaled = std::trunc(numbers.real(3) * 255);
        if (!(std::fabs(scaled) < 9.0e18))
            malformedColor(value);
        alpha = static_cast<qint64>(scaled);
    }
    return argb(alpha, numbers.integer(0), numbers.integer(1), numbers.integer(2));
}

// The CSS conversion: saturation, lightness and alpha clamped to 0..1.
QRgb hslColor(const QString& value, bool withAlpha) {
    const ColorNumbers numbers(value);
    // Hue is reduced modulo 360 and measured in 60-degree sectors: 200 becomes about 3.33, in
    // sector 3.
    const double hue = std::fmod(numbers.real(0), 360.0) / 60.0;
    const double saturation = std::clamp(numbers.real(1) / 100.0, 0.0, 1.0);
    const double lightness = std::clamp(numbers.real(2) / 100.0, 0.0, 1.0);
    const double alpha = withAlpha ? std::clamp(numbers.real(3), 0.0, 1.0) : 1.0;
    // chroma is the largest component and second the middle one; base lifts all three to the
    // lightness.
    const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const double second = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    const double base = lightness - chroma / 2;
    double red = 0, green = 0, blue = 0;
    // hsl(120, 100%, 50%) gives sector 2, chroma 1, second 0 and base 0, so green alone is 1 and
    // the result is 0, 255, 0.
    switch (static_cast<int>(hue)) {
    case 0:
        red = chroma, green = second;
        break;
    case 1:
        red = second, green = chroma;
        break;
    case 2:
        green = chroma, blue = second;
        break;
    case 3:
        green = second, blue = chroma;
        break;
    case 4:
        red = second, blue = chroma;
        break;
    default:
        red = chroma, blue = second;
        break;
    }
    // Rounds to the nearest step, and alpha goes through the same rounding here, unlike the
    // truncation in rgbColor.
    const auto channel = [](double share) { return static_cast<qint64>(std::lround(share * 255)); };
    return argb(channel(alpha), channel(red + base), channel(green + base), channel(blue + base));
}

}  // namespace

namespace {

// depth counts the frames above this one. Strings come out unquoted, and an object prints its
// members as "key: value" in document order.
QString textAt(const ordered_json& value, int depth) {
    switch (value.type()) {
    case ordered_json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case ordered_json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case ordered_json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case ordered_json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case ordered_json::value_t::number_float:
        return doubleText(value.get<double>());
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
        break;
    default:
        return QStringLiteral("null");
    }
    // Each level is a frame of this function: as deep as a document may be, no deeper.
    if (depth >= kJsonDepth)
        throw toolkit::Refusal(QStringLiteral("A JSON value is nested more than %1 levels deep").arg(kJsonDepth));
    QStringList parts;
    if (value.is_array()) {
        for (const auto& item : value)
            parts.append(textAt(item, depth + 1));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    for (const auto& [key, member] : value.items())
        parts.append(QString::fromStdString(key) + QStringLiteral(": ") + textAt(member, depth + 1));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

QString jsonText(const ordered_json& value) { return textAt(value, 0); }

// Follows path from recurrentIndex to its end. A non-object on the way, a missing member or a null
// member all give nullptr, so {"a":{"b":null}} with path a, b gives nullptr. A start index at or
// past the path's length throws, including any index on an empty path.
const ordered_json* jsonMember(const ordered_json& json, const std::vector<std::string>& path,
                               std::size_t recurrentIndex) {
    if (recurrentIndex >= path.size())
        json_detail::pathTooShort(recurrentIndex, path.size());
    const ordered_json* value = &json;
    for (std::size_t i = recurrentIndex; i < path.size(); ++i) {
        if (!value->is_object())
            return nullptr;
        const auto member = value->find(path[i]);
        if (member == value->end() || member->is_null())
            return nullptr;
        value = &*member;
    }
    return value;
}

std::optional<QColor> deserializeColor(const QString& value) {
    if (value.startsWith(QLatin1Char('#'))) {
        // Every "#" becomes "0xff", so "#336699" reaches readInteger as "0xff336699", with ff in
        // the alpha byte.
        const auto number = readInteger(QString(value).replace(QLatin1Char('#'), QStringLiteral("0xff")));
        if (!number)
            malformedColor(value);
        return QColor::fromRgba(static_cast<QRgb>(*number & 0xffffffff));
    }
    // Each longer prefix is tested before its shorter form, since "rgb" and "hsl" also begin
    // "rgba" and "hsla".
    if (value.startsWith(QStringLiteral("rgba")))
        return QColor::fromRgba(rgbColor(value, true));
    if (value.startsWith(QStringLiteral("rgb")))
        return QColor::fromRgba(rgbColor(value, false));
    if (value.startsWith(QStringLiteral("hsla")))
        return QColor::fromRgba(hslColor(value, true));
    if (value.startsWith(QStringLiteral("hsl")))
        return QColor::fromRgba(hslColor(value, false));
    // Anything else is read as a plain integer. Unlike the colour functions, text that is not one
    // gives nullopt instead of throwing.
    const auto number = readInteger(value);
    if (!number)
        return std::nullopt;
    // Only the low 32 bits become the ARGB value.
    return QColor::fromRgba(static_cast<QRgb>(*number & 0xffffffff));
}

const ordered_json& jsonMemberOrNull(const ordered_json& json, const std::vector<std::string>& path) {
    // A static null, so the reference returned for a missing member stays valid after the call.
    static const ordered_json null;
    const ordered_json* member = jsonMember(json, path);
    return member ? *member : null;
}

namespace json_detail {

std::optional<bool> readBool(const QString& text) {
    // Matching is case-insensitive, so "TRUE" reads as true.
    const QString lower = text.toLower();
    if (lower == QStringLiteral("true"))
        return true;
    if (lower == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

std::optional<QDateTime> readDateTime(const QString& text) {
    const std::optional<DateTime> time = DateTime::parse(text);
    return time ? std::optional<QDateTime>(time->toQDateTime()) : std::nullopt;
}

// The text must be a whole integer count of milliseconds; anything else throws.
std::chrono::milliseconds readDuration(const QString& text) {
    const auto milliseconds = readInteger(text);
    if (!milliseconds)
        throw toolkit::Error(QStringLiteral("Not a duration in milliseconds: ") + text);
    return std::chrono::milliseconds(*milliseconds);
}

void unsupportedType(const std::type_info& type) {
    throw toolkit::Error(QStringLiteral("Type ") + typeName(type) +
                         QStringLiteral(" is not supported in json deserialization"));
}

void wrongType(const std::string& key, const ordered_json& value, const std::type_info& type) {
    // Gives messages such as: The value of "size" is string, not int.
    throw toolkit::Error(QStringLiteral("The value of \"%1\" is %2, not %3")
                             .arg(QString::fromStdString(key), QString::fromUtf8(value.type_name()), typeName(type)));
}

void pathTooShort(std::size_t index, std::size_t length) {
    throw toolkit::Error(QStringLiteral("Path index %1 is out of range for a path of %2 keys").arg(index).arg(length));
}

}  // namespace json_detail

}  // namespace quenmar
