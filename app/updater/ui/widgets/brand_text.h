#pragma once

#include <QLabel>

#include "updater/ui/brand_styles.h"

namespace quenmar {

// A text of the user interface: always plain text (server, volume and user text is
// never read as markup), in the brand family, with what its style names.
class BrandText : public QLabel {
public:
    explicit BrandText(const QString& text = QString(), const TextStyle& style = {}, QWidget* parent = nullptr);

    void configure(const QString& text, const TextStyle& style);
    void setStyle(const TextStyle& style);
};

}  // namespace quenmar
