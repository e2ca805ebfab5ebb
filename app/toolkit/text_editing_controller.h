#pragma once

#include <QString>
#include <memory>

class QTextDocument;

namespace toolkit {

// The text of an entry field, owned by the page that reads it; the field shows and
// edits it, and keeps it across rebuilds.
class TextEditingController {
public:
    TextEditingController();
    TextEditingController(const TextEditingController&) = delete;
    TextEditingController& operator=(const TextEditingController&) = delete;
    ~TextEditingController();

    QString text() const;
    void setText(const QString& text);
    void clear() { setText(QString()); }

    QTextDocument* document() const { return document_.get(); }

private:
    std::unique_ptr<QTextDocument> document_;
};

}  // namespace toolkit
