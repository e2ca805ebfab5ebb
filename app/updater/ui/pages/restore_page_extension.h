#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/picture.h"
#include "updater/ui/pages/page_part.h"
#include "updater/ui/widgets/mouse_region_span.h"

namespace toolkit {
class DropdownButton;
class PictureView;
}  // namespace toolkit

namespace quenmar {

class BrandButton;
class BrandDialog;
class BrandText;
class BrandUpdateItem;
class MainPageState;
class RichParagraph;
class SportTile;

// The restore wizard, the body of page restore: an introduction, then the sport,
// the model and the volume to choose, then the restore's progress, each step in one
// frame with its caption, title, description and Back and Continue buttons. A
// dialog reports how the restore ended.
class RestorePageExtension : public PagePart {
public:
    static constexpr int columnWidth = 343;

    // What a step puts into the frame shared by all steps.
    struct Template {
        QWidget* content = nullptr;
        QString title{};
        // Continue is active only when the step has its selection.
        bool selection = false;
        std::optional<QString> caption{};
        std::optional<QString> description{};
        std::shared_ptr<const toolkit::Picture> icon{};
        std::function<void()> onBack{};
        std::function<void()> onContinue{};
    };

    explicit RestorePageExtension(MainPageState& state, QWidget* parent = nullptr);

    void rebuild() override { buildRestorePage(); }
    // The page of the current step; an unknown step shows an empty page.
    void buildRestorePage();

    void _buildRestorePageTemplate(const Template& step);
    void _buildFirstScreen();
    void _buildSelectSportPage();
    void _buildSelectModelPage();
    void _buildSelectRootPage();
    void _buildProgressPage();
    // The result dialog; OK runs onOk, then closes it. A click beside it closes it
    // without onOk.
    void _showFinalDialog(const QString& title, const QString& text, std::function<void()> onOk);

    // A paragraph in the body style whose linkText is a link running onLink, and
    // whose underlined word, when given, is underlined.
    static std::vector<InlineSpan> _buildRichText(const QString& text, const QString& linkText,
                                                  std::function<void()> onLink,
                                                  const std::optional<QString>& underlined = std::nullopt);
    // text cut at every occurrence of word, each occurrence a segment of its own.
    static QStringList _split(const QString& text, const QString& word);

    // What the page shows, for whoever checks it.
    QWidget* iconColumn() const { return iconColumn_; }
    toolkit::PictureView* icon() const { return icon_; }
    QWidget* column() const { return column_; }
    BrandText* caption() const { return caption_; }
    BrandText* title() const { return title_; }
    BrandText* description() const { return description_; }
    BrandButton* backButton() const { return back_; }
    BrandButton* continueButton() const { return continue_; }
    const std::vector<RichParagraph*>& paragraphs() const { return paragraphs_; }
    const std::vector<SportTile*>& sportTiles() const { return tiles_; }
    toolkit::DropdownButton* modelList() const { return models_; }
    toolkit::DropdownButton* rootList() const { return roots_; }
    BrandUpdateItem* progressItem() const { return progress_; }
    // The result dialog last opened; null once it has closed.
    BrandDialog* finalDialog() const { return dialog_; }

private:
    void startRestore();
    // A new step takes the focus to its first control, so that the keyboard, and
    // assistive technology with it, goes on from there.
    void focusStep();

    MainPageState& state_;
    QWidget* iconColumn_;
    toolkit::PictureView* icon_;
    QWidget* column_;
    BrandText* caption_;
    BrandText* title_;
    BrandText* description_;
    QWidget* firstScreen_;
    std::vector<RichParagraph*> paragraphs_;
    QWidget* sports_;
    std::vector<SportTile*> tiles_;
    toolkit::DropdownButton* models_;
    toolkit::DropdownButton* roots_;
    BrandUpdateItem* progress_;
    std::vector<QWidget*> contents_;
    QWidget* shownContent_ = nullptr;
    QWidget* buttonRow_;
    BrandButton* back_;
    BrandButton* continue_;
    QPointer<BrandDialog> dialog_;
};

}  // namespace quenmar
