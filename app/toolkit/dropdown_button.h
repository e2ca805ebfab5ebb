#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <functional>
#include <optional>
#include <vector>

namespace toolkit {

// The toolkit's drop-down button: the chosen entry's text, or a hint while none is
// chosen, beside a down arrow above a thin underline; a click opens the list of its
// entries, and choosing one hands its value to onChanged. The chosen entry is shown
// even when the list no longer holds it.
class DropdownButton : public QComboBox {
public:
    static constexpr int faceHeight = 48;

    struct Entry {
        QString label{};
        QString value{};
        bool operator==(const Entry&) const = default;
    };

    struct Params {
        QString hint{};
        std::vector<Entry> entries{};
        std::optional<Entry> value{};
        QFont font{};
        QColor textColor{};
        std::function<void(const QString& value)> onChanged{};
    };

    explicit DropdownButton(QWidget* parent = nullptr);

    void configure(Params params);
    const Params& params() const { return params_; }
    // What the face shows: the chosen entry's label, else the hint.
    QString shownText() const;
    bool showsHint() const { return !params_.value.has_value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The list holds the entries or, hold false, nothing.
    void holdEntries(bool hold);
    // Makes the chosen entry the list's current one.
    void showChoice();
    QRect textRect() const;
    // The shown text, cut in the middle to the face's width.
    QString fittedText() const;
    void updateToolTip();

    Params params_;
};

}  // namespace toolkit
