#pragma once

#include <QPointer>
#include <QString>
#include <functional>

namespace quenmar {

class BrandDialog;
class MainPageState;
class PagePart;

// The support page as operations on the main page's state: its body and its
// dialogs, opened over the window.
class SupportPageExtension {
public:
    // The body of page support, made once; it becomes the state's form.
    static PagePart* buildSupportPage(MainPageState& state);

    // "E-mail sent"; its OK runs action, then closes.
    static QPointer<BrandDialog> _showConfirmationDialog(MainPageState& state, std::function<void()> action);
    // "E-mail not sent"; its OK only closes.
    static QPointer<BrandDialog> _showNotSentDialog(MainPageState& state);
    // The log text, scrolling, as large as the window allows; no buttons.
    static QPointer<BrandDialog> _showLogDialog(MainPageState& state, const QString& log);
};

}  // namespace quenmar
