#pragma once

#include <QPointer>
#include <QString>

#include "toolkit/text_editing_controller.h"

namespace quenmar {

class SupportPage;

// What the support page holds between its builds and page switches: its form, the
// sender's name (filled from the account, never shown), the two texts the user
// typed and the "Send Logs" switch. Nothing of it is reset after a mail.
class SupportPageState {
public:
    // The page whose fields the SEND action validates; null until it is built.
    QPointer<SupportPage> formKey;
    toolkit::TextEditingController name;
    toolkit::TextEditingController email;
    toolkit::TextEditingController description;
    bool sendLogs = true;

    // A mail is under way: SEND waits for its result.
    bool sending = false;
    // The account address last put into the empty e-mail field; an address the
    // user cleared away is not put back by the next rebuild.
    QString filledEmail;
};

}  // namespace quenmar
