/*
 * Keeps a field's text in a document that the controller owns and lays out as plain text; text()
 * and setText() read and replace all of it.
 */
#include "toolkit/text_editing_controller.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>

namespace toolkit {

TextEditingController::TextEditingController() : document_(std::make_unique<QTextDocument>()) {
    // The layout is parented to the document, so the document deletes it.
    document_->setDocumentLayout(new QPlainTextDocumentLayout(document_.get()));
}

TextEditingController::~TextEditingController() = default;

QString TextEditingController::text() const { return document_->toPlainText(); }

void TextEditingController::setText(const QString& text) { document_->setPlainText(text); }

}  // namespace toolkit
