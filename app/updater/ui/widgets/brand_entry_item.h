#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "toolkit/outlined_text_field.h"

namespace toolkit {
class TextEditingController;
}

namespace quenmar {

class BrandText;

// A titled entry field. The text lives in the page's controller; a rebuild
// reconfigures the item and keeps its text, cursor and focus.
class BrandEntryItem : public QWidget {
public:
    // The error text for a text, or absent when the text is valid.
    using Validator = std::function<std::optional<QString>(const QString& text)>;

    struct Params {
        QString title{};
        QString label{};
        toolkit::TextEditingController* controller = nullptr;
        std::optional<int> minLines{};
        std::optional<int> maxLines{};
        Validator validator{};
    };

    explicit BrandEntryItem(const Params& params, QWidget* parent = nullptr);

    void configure(const Params& params);

    // Runs the validator on the current text and shows its error, until the next
    // validation; true when the text is valid.
    bool validate();
    std::optional<QString> errorText() const { return error_; }

    toolkit::OutlinedTextField* field() const { return field_; }

private:
    void configureField();

    Params params_;
    std::optional<QString> error_;
    BrandText* title_;
    toolkit::OutlinedTextField* field_;
    BrandText* errorLine_;
};

}  // namespace quenmar
