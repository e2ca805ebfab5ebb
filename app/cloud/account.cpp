/*
 * Builds an Account from the cloud's account answer, reading its links, names and email. It also
 * turns the Hashids id text into decimal with the hash settings it is given. Integrations are
 * found by the identity of their type object.
 */
#include "cloud/account.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/error.h"
#include "utils/hashids.h"

namespace quenmar {

namespace {

// Decodes the id with the given salt, minimum length and alphabet and keeps the first number; no
// id, or a text that decodes to nothing, gives none.
std::optional<QString> numericIdOf(const std::optional<QString>& id, const QString& alphabet,
                                   std::optional<int> minLength, const QString& salt) {
    if (!id)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    try {
        // A missing or negative minimum length becomes 0.
        const auto length = static_cast<std::size_t>(std::max(minLength.value_or(0), 0));
        numbers = Hashids(salt.toStdU32String(), length, alphabet.toStdU32String()).decode(id->toStdU32String());
    } catch (const std::invalid_argument& error) {
        // Hashids' std::invalid_argument is rethrown as a toolkit::Error, so callers catch one
        // kind of error.
        throw toolkit::Error(QString::fromUtf8(error.what()));
    }
    if (numbers.empty())
        return std::nullopt;
    // Decimal text of the first number; any further numbers are dropped.
    return QString::number(numbers.front());
}

}  // namespace

Account Account::fromJson(const ordered_json& json, const QString& hashAlphabet, std::optional<int> hashMinLength,
                          const QString& hashSalt) {
    if (!json.is_object())
        throw toolkit::Error("The account answer is not an object");
    Account account(Links::fromJson(jsonMemberOrNull(json, {"_links"})));
    account.email = parse<QString>(json, "email");
    account.firstName = parse<QString>(json, "first_name");
    account.lastName = parse<QString>(json, "last_name");
    account.numericId = numericIdOf(parse<QString>(json, "id"), hashAlphabet, hashMinLength, hashSalt);
    return account;
}

QString Account::toString() const {
    // A missing name shows as the word null: a first name X with no last name gives "X null".
    return firstName.value_or(QStringLiteral("null")) + QLatin1Char(' ') + lastName.value_or(QStringLiteral("null"));
}

const Integration* Account::integration(const IntegrationType& type) const {
    if (!integrations)
        return nullptr;
    for (const Integration& candidate : *integrations) {
        // Matched by address, so only the same IntegrationType object counts, not an equal copy.
        if (candidate.type == &type)
            return &candidate;
    }
    return nullptr;
}

}  // namespace quenmar
