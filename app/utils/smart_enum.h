#pragma once

#include <QString>
#include <string>
#include <vector>

#include "toolkit/error.h"

namespace quenmar {

// Base of the string-keyed enumerations. Each value is a constant object created
// once; the key is its form in JSON and in text. Two values are equal only when
// they are the same object, so values are never copied: they are handed around
// as references or pointers.
class SmartEnum {
public:
    const QString value;

    SmartEnum(const SmartEnum&) = delete;
    SmartEnum& operator=(const SmartEnum&) = delete;

    bool operator==(const SmartEnum& other) const { return this == &other; }

    QString toJson() const { return value; }
    QString toString() const { return value; }

    // The value of values whose key is exactly key (case-sensitive), or null when
    // none has it. Two values with that key raise an error.
    template <typename E>
    static const E* fromJson(const QString& key, const std::vector<const E*>& values) {
        const E* found = nullptr;
        for (const E* candidate : values) {
            if (candidate->value != key)
                continue;
            if (found)
                throw toolkit::Error(QStringLiteral("More than one value has the key ") + key);
            found = candidate;
        }
        return found;
    }

protected:
    explicit SmartEnum(QString key) : value(std::move(key)) {}
    ~SmartEnum() = default;
};

// Handed to the JSON writer, a value is written as its key.
template <typename Json>
void to_json(Json& json, const SmartEnum& enumValue) {
    json = enumValue.value.toStdString();
}

}  // namespace quenmar
