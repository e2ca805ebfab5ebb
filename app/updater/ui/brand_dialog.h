#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/picture.h"

namespace toolkit {
class Overlay;
}

namespace quenmar {

class BrandButton;

// The frame shared by every dialog: a card above a barrier (black at 54 %) over the
// window, modal inside it, with a title row (icon, title), a message or a content of
// the caller's, and a row of buttons. A button runs its action, then closes its own
// dialog if it is still open. A question opens with the focus on its safe choice, and
// a click on the barrier or Escape means that choice; without one they close the
// dialog without an action. No nested event loop: open() returns at once.
class BrandDialog : public QWidget {
public:
    static constexpr int buttonWidth = 125;
    static constexpr int buttonHeight = 25;
    static constexpr int messageWidth = 400;
    static constexpr int messageIndent = 32;

    struct Button {
        QString text{};
        bool invert = false;
        bool border = false;
        // Runs on a click; absent just closes.
        std::function<QCoro::Task<>()> action{};
        // The choice that loses nothing.
        bool safe = false;
    };

    struct Params {
        std::shared_ptr<const toolkit::Picture> icon{};
        QString title{};
        QString message{};
        // Takes the message's place when given; the dialog owns it.
        QWidget* content = nullptr;
        // The message box's width without the indent; absent: 400 wide, indented 32.
        std::optional<int> messageWidth{};
        std::vector<Button> buttons{};
    };

    // Opens a dialog over host (the window's content); it deletes itself once closed.
    static QPointer<BrandDialog> open(QWidget* host, Params params);

    void dismiss();
    bool isOpen() const;
    // Called once when the dialog closes, however it was closed.
    std::function<void()> onDismissed;

    const std::vector<BrandButton*>& buttons() const { return buttons_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit BrandDialog(Params params);
    static QCoro::Task<> runThenClose(std::function<QCoro::Task<>()> action, QPointer<BrandDialog> dialog);

    toolkit::Overlay* overlay_ = nullptr;
    std::vector<BrandButton*> buttons_;
    BrandButton* safe_ = nullptr;
};

}  // namespace quenmar
