#pragma once

#include <QCoroTask>
#include <QPointer>

#include "updater/ui/pages/page_part.h"

namespace toolkit {
class PictureView;
}

namespace quenmar {

class BrandButton;
class BrandEntryItem;
class BrandSettingsItem;
class Emailer;
class MainPageState;

// The body of page support: an answer address, the "Send Logs" switch, the log
// viewer and a problem description, mailed to the maker's support by SEND. The
// fields are made once, so what the user typed survives every rebuild; the
// signed-in account of the selected device fills the name and an empty address.
class SupportPage : public PagePart {
public:
    explicit SupportPage(MainPageState& state, QWidget* parent = nullptr);

    void rebuild() override;

    // Validates every field of the form and shows the errors under them; true when
    // all of them hold.
    bool validate();

    BrandEntryItem* emailEntry() const { return email_; }
    BrandEntryItem* descriptionEntry() const { return description_; }
    BrandSettingsItem* sendLogsItem() const { return sendLogs_; }
    BrandSettingsItem* viewLogsItem() const { return viewLogs_; }
    BrandButton* sendButton() const { return send_; }
    // The animated icon beside SEND while a mail is under way.
    toolkit::PictureView* sendProgress() const { return progress_; }

private:
    void fillFromAccount();
    void send();
    // Mails the report and hands the outcome to the page if it is still there.
    static QCoro::Task<> mail(QPointer<SupportPage> page, Emailer& emailer, QString name, QString email, QString text,
                              bool attachLog);
    void sendingEnded(bool sent);

    MainPageState& state_;
    BrandEntryItem* email_;
    BrandSettingsItem* sendLogs_;
    BrandSettingsItem* viewLogs_;
    BrandEntryItem* description_;
    toolkit::PictureView* progress_;
    BrandButton* send_;
};

}  // namespace quenmar
