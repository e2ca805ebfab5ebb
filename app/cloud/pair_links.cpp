#include "cloud/pair_links.h"

#include "cloud/token_answer.h"
#include "toolkit/error.h"
#include "toolkit/refusal.h"
#include "utils/web_address.h"

namespace quenmar {

PairLinks PairLinks::fromJson(const ordered_json& answer) {
    PairLinks links;
    links.pairUrl = requiredText(answer, "pair_url");
    // It is opened in the browser: another scheme could start any program.
    if (!isAcceptedWebAddress(links.pairUrl))
        throw toolkit::Refusal("The pairing address is not a secure web address");
    return links;
}

}  // namespace quenmar
