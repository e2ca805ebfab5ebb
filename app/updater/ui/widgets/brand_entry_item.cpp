/*
 * Provides a titled text field with an error line beneath it. configure stores the parameters and
 * redraws the title and the field; the error from the last validate is kept through any number of
 * configures, so a rebuild does not clear an error that is shown. validate reads the controller's
 * text, runs the validator and passes the result to the field's error look, its accessible
 * description and the error line.
 */
#include "updater/ui/widgets/brand_entry_item.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "toolkit/accessible_text.h"
#include "toolkit/text_editing_controller.h"
#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

namespace {
const QColor errorColor = QColor::fromRgba(0xFFD32F2F);
}

BrandEntryItem::BrandEntryItem(const Params& params, QWidget* parent)
    : QWidget(parent),
      title_(new BrandText()),
      field_(new toolkit::OutlinedTextField()),
      errorLine_(new BrandText(QString(), {BrandStyles::secondarySize, errorColor, std::nullopt})) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(BrandStyles::gap4, BrandStyles::gap8, BrandStyles::gap4, BrandStyles::gap8);
    column->setSpacing(0);
    column->addWidget(title_, 0, Qt::AlignLeft);
    column->addSpacing(BrandStyles::gap4);
    column->addWidget(field_);
    column->addWidget(errorLine_);
    errorLine_->setContentsMargins(12, 4, 12, 0);
    errorLine_->setWordWrap(true);
    // The error line stays hidden until validate finds an error.
    errorLine_->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    configure(params);
}

void BrandEntryItem::configure(const Params& params) {
    params_ = params;
    title_->configure(params_.title, {BrandStyles::bodySize, BrandStyles::titleColor, BrandStyles::w500});
    configureField();
}

void BrandEntryItem::configureField() {
    // The last argument tells the field whether to show its error look.
    field_->configure({params_.label, params_.controller, params_.minLines, params_.maxLines,
                       BrandStyles::font(BrandStyles::secondarySize, BrandStyles::w400), BrandStyles::titleColor,
                       BrandStyles::font(BrandStyles::bodySize, BrandStyles::w400), error_.has_value()});
    QPlainTextEdit* editor = field_->editor();
    toolkit::setAccessibleName(*editor, params_.title);
    // Screen readers hear the error while there is one, and the label otherwise.
    toolkit::setAccessibleDescription(*editor, error_.value_or(params_.label));
    errorLine_->setText(error_.value_or(QString()));
    errorLine_->setVisible(error_.has_value());
}

bool BrandEntryItem::validate() {
    // Without a controller the text checked is empty; without a validator every text is valid.
    const QString text = params_.controller ? params_.controller->text() : QString();
    error_ = params_.validator ? params_.validator(text) : std::nullopt;
    // An empty error string counts as valid, so an empty error line is never shown.
    if (error_ && error_->isEmpty())
        error_.reset();
    configureField();
    return !error_;
}

}  // namespace quenmar
