/*
 * Reads a pairing answer into a token and its links, raising when either is missing.
 */
#include "cloud/pair_attempt.h"

#include "cloud/token_answer.h"

namespace quenmar {

PairAttempt PairAttempt::fromJson(const ordered_json& answer) {
    return PairAttempt(requiredText(answer, "access_token"), PairLinks::fromJson(answer));
}

}  // namespace quenmar
