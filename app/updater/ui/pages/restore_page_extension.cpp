/*
 * Builds the restore wizard's widgets once and refills them from MainPageState's restorePage at
 * each rebuild. One frame serves every step: an icon column beside a fixed-width column holding a
 * caption, title, description, five step contents and a button row. buildRestorePage picks a step
 * builder from restorePage.stage. Each builder configures its content and hands a Template to
 * _buildRestorePageTemplate, which shows only that content and wires Back and Continue. User
 * choices go through state_.setState, and RestorePageState's listeners call setState on stage and
 * progress changes. startRestore moves to the progress step and hands the restorer's task to
 * toolkit::spawn; the task's callbacks set progress or open the result dialog.
 */
#include "updater/ui/pages/restore_page_extension.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/accessible_text.h"
#include "toolkit/dropdown_button.h"
#include "toolkit/error_zone.h"
#include "toolkit/focus_chain.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device_manager.h"
#include "updater/devices/device_type.h"
#include "updater/devices/sport.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/brand_update_item.h"
#include "updater/ui/widgets/rich_paragraph.h"
#include "updater/ui/widgets/sport_tile.h"

namespace quenmar {

namespace {

// The step's frame: the icon stands this far below the top of its column.
constexpr QSize iconSpace(48, 118);
// Space above the caption at the top of the step column.
constexpr int topGap = 64;
constexpr int captionSize = 10;
// Font size and fixed size used by both the Back and the Continue buttons.
constexpr int buttonFontSize = 12;
constexpr int buttonWidth = 81;
constexpr int buttonHeight = 32;
// Below each sport tile.
constexpr int tileRoom = 10;

// Background of both step buttons.
const QColor white = QColor::fromRgba(0xFFFFFFFF);
// Body color only, with size and weight unset; used for the plain spans of the introduction
// paragraphs and of _buildRichText.
const TextStyle bodyStyle{std::nullopt, BrandStyles::bodyColor, std::nullopt};
// Size only; the dropdowns get their font and text color from it through BrandStyles::font and
// BrandStyles::color.
const TextStyle listStyle{BrandStyles::bodySize, std::nullopt, std::nullopt};

// Wraps a plain callback in a coroutine that finishes at once, so it fits the dialog button's
// action, which returns a task. An empty function is skipped.
QCoro::Task<> runNow(std::function<void()> work) {
    if (work)
        work();
    co_return;
}

// A piece of the step's column with room below it.
BrandText* line(const TextStyle& style, int roomBelow) {
    auto* text = new BrandText(QString(), style);
    text->setWordWrap(true);
    // The room below is set as a margin because the step column uses zero spacing.
    text->setContentsMargins(0, 0, 0, roomBelow);
    return text;
}

}  // namespace

// Makes every widget of every step up front. The step builders only show, hide and configure them,
// so widgets such as the dropdowns and tiles persist between rebuilds.
RestorePageExtension::RestorePageExtension(MainPageState& state, QWidget* parent)
    : PagePart(parent),
      state_(state),
      iconColumn_(new QWidget()),
      icon_(new toolkit::PictureView()),
      column_(new QWidget()),
      caption_(line({captionSize, BrandStyles::secondaryColor, BrandStyles::w600}, BrandStyles::gap4)),
      title_(line({BrandStyles::pageTitleSize, BrandStyles::titleColor, std::nullopt}, BrandStyles::gap4)),
      description_(line({BrandStyles::bodySize, BrandStyles::bodyColor, std::nullopt}, BrandStyles::gap16)),
      firstScreen_(new QWidget()),
      sports_(new QWidget()),
      models_(new toolkit::DropdownButton()),
      roots_(new toolkit::DropdownButton()),
      progress_(new BrandUpdateItem()),
      buttonRow_(new QWidget()),
      back_(new BrandButton()),
      continue_(new BrandButton()) {
    auto* iconBox = new QVBoxLayout(iconColumn_);
    iconBox->setContentsMargins(0, 0, 0, 0);
    iconBox->setSpacing(0);
    // The spacing pushes the icon iconSpace.height() pixels down its column. The minimum width
    // keeps the column at least iconSpace.width() wide, even for a narrow picture.
    iconBox->addSpacing(iconSpace.height());
    iconBox->addWidget(icon_, 0, Qt::AlignHCenter);
    iconColumn_->setMinimumWidth(iconSpace.width());

    auto* introduction = new QVBoxLayout(firstScreen_);
    introduction->setContentsMargins(0, 0, 0, 0);
    introduction->setSpacing(0);
    // Both links lead to the support page; the lambda holds state by reference.
    const auto toSupport = [&state] { state.page.setValue(UpdaterPage::support); };
    // Three introduction paragraphs: two with a support link, the second also underlining one
    // word, and a third that is one plain TextSpan.
    const std::vector<std::vector<InlineSpan>> texts = {
        _buildRichText(QStringLiteral("Please contact us if you\u2019re experiencing problems with your device."),
                       QStringLiteral("contact us"), toSupport),
        _buildRichText(QStringLiteral("Perform restore software procedure only after you received instructions "
                                      "from Quenmar support, otherwise you can damage your device."),
                       QStringLiteral("Quenmar support"), toSupport, QStringLiteral("damage")),
        {TextSpan{QStringLiteral("If you still want to restore software on your device, click \"Continue\" to "
                                 "proceed to the next step."),
                  bodyStyle}},
    };
    for (const auto& text : texts) {
        auto* paragraph = new RichParagraph();
        paragraph->configure(text);
        paragraphs_.push_back(paragraph);
        // The spacing goes before each paragraph, so even the first sits gap16 below the text
        // above it.
        introduction->addSpacing(BrandStyles::gap16);
        introduction->addWidget(paragraph);
    }

    auto* tileRow = new QHBoxLayout(sports_);
    tileRow->setContentsMargins(0, 0, 0, tileRoom);
    tileRow->setSpacing(0);
    // One tile per Sport value. _buildSelectSportPage pairs tiles_[i] with Sport::values()[i], so
    // both lists must stay in the same order and have the same size.
    for (std::size_t i = 0; i < Sport::values().size(); ++i) {
        tiles_.push_back(new SportTile());
        tileRow->addWidget(tiles_.back());
    }
    // The stretch keeps the tiles packed to the left.
    tileRow->addStretch(1);

    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(back_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(continue_, 0, Qt::AlignVCenter);

    auto* steps = new QVBoxLayout(column_);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(0);
    steps->addSpacing(topGap);
    steps->addWidget(caption_);
    steps->addWidget(title_);
    steps->addWidget(description_);
    // Every step's content sits in this one slot between the description and the buttons; the
    // template shows the one matching step.content and hides the rest.
    contents_ = {firstScreen_, sports_, models_, roots_, progress_};
    for (QWidget* content : contents_)
        steps->addWidget(content);
    steps->addSpacing(BrandStyles::gap32);
    steps->addWidget(buttonRow_);
    // Fixed width; the stretches on both sides of the outer row center the icon column and this
    // column.
    column_->setFixedWidth(columnWidth);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(iconColumn_, 0, Qt::AlignVCenter);
    row->addWidget(column_, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// Hides the icon column first, because the template shows it again only when a step has an icon. A
// stage outside 0 to 4 also hides the column, leaving the page empty.
void RestorePageExtension::buildRestorePage() {
    iconColumn_->hide();
    column_->show();
    switch (state_.restorePage.stage.value()) {
    case 0:
        _buildFirstScreen();
        break;
    case 1:
        _buildSelectSportPage();
        break;
    case 2:
        _buildSelectModelPage();
        break;
    case 3:
        _buildSelectRootPage();
        break;
    case 4:
        _buildProgressPage();
        break;
    default:
        column_->hide();
        break;
    }
}

// Applies one step to the shared frame. Caption and description hide when unset, and value_or
// clears their text, so a hidden label keeps no stale text.
void RestorePageExtension::_buildRestorePageTemplate(const Template& step) {
    iconColumn_->setVisible(step.icon != nullptr);
    icon_->setPicture(step.icon);
    caption_->setVisible(step.caption.has_value());
    caption_->setText(step.caption.value_or(QString()));
    title_->setText(step.title);
    description_->setVisible(step.description.has_value());
    description_->setText(step.description.value_or(QString()));
    for (QWidget* content : contents_)
        content->setVisible(content == step.content);
    // Focus moves only when the content changes. Rebuilds within one step, such as after a tap on
    // a tile, leave the focus where the user has it.
    if (step.content != shownContent_) {
        shownContent_ = step.content;
        focusStep();
    }

    // The row hides when the step has neither callback, as on the progress step.
    buttonRow_->setVisible(step.onBack || step.onContinue);
    back_->setVisible(static_cast<bool>(step.onBack));
    back_->configure({.text = QStringLiteral("Back"),
                      .onPressed = step.onBack,
                      .backColor = white,
                      .fontSize = buttonFontSize,
                      .height = buttonHeight,
                      .width = buttonWidth});
    continue_->setVisible(static_cast<bool>(step.onContinue));
    // Without step.selection, Continue stays visible but gets no onPressed and the disabled color.
    // For example, on the sport step it turns active once restore.sport is set.
    continue_->configure({.text = QStringLiteral("Continue"),
                          .onPressed = step.selection ? step.onContinue : nullptr,
                          .backColor = white,
                          .border = true,
                          .fontSize = buttonFontSize,
                          .foreColor = step.selection ? BrandStyles::brandColor : BrandStyles::disabledColor,
                          .height = buttonHeight,
                          .width = buttonWidth});
    // Assistive technology hears that it cannot be pressed yet.
    continue_->setEnabled(step.selection);
}

// Focus moves only when nothing has it, or when it is on this page, inside it, or on one of its
// ancestors.
void RestorePageExtension::focusStep() {
    // Only a focus the wizard holds moves, never one in a dialog, the menu or the header.
    QWidget* focus = QApplication::focusWidget();
    if (!shownContent_ || (focus && focus != this && !isAncestorOf(focus) && !focus->isAncestorOf(this)))
        return;
    // Content that takes tab focus itself, such as a dropdown, gets the focus. Otherwise the first
    // widget of its focus chain gets it, and nothing is focused when that lookup yields null.
    const bool itself = shownContent_->focusPolicy() & Qt::TabFocus;
    if (QWidget* first = itself ? shownContent_ : toolkit::focusChain(shownContent_).value(0))
        first->setFocus(Qt::OtherFocusReason);
}

// The introduction has selection true, so Continue is active at once; it moves to stage 1.
void RestorePageExtension::_buildFirstScreen() {
    RestorePageState& restore = state_.restorePage;
    _buildRestorePageTemplate({.content = firstScreen_,
                               .title = QStringLiteral("Restore Software"),
                               .selection = true,
                               .icon = state_.assetManager.iconTriangle,
                               .onContinue = [&restore] { restore.stage.setValue(1); }});
}

void RestorePageExtension::_buildSelectSportPage() {
    RestorePageState& restore = state_.restorePage;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const Sport* sport = Sport::values()[i];
        // The tap writes the sport inside setState, so the next rebuild marks the chosen tile and
        // enables Continue.
        tiles_[i]->configure(
            {.name = sport->name,
             .icon = state_.assetManager.picture(sport->icon),
             .chosen = restore.sport == sport,
             .onTap = [this, sport] { state_.setState([this, sport] { state_.restorePage.sport = sport; }); }});
    }
    _buildRestorePageTemplate({.content = sports_,
                               .title = QStringLiteral("Select sport"),
                               .selection = restore.sport != nullptr,
                               .caption = QStringLiteral("RESTORE SOFTWARE STEP 1 OF 4"),
                               .description = QStringLiteral("for which this device was originally made for:"),
                               .onBack = [&restore] { restore.stage.setValue(0); },
                               .onContinue = [&restore] { restore.stage.setValue(2); }});
}

void RestorePageExtension::_buildSelectModelPage() {
    RestorePageState& restore = state_.restorePage;
    std::vector<toolkit::DropdownButton::Entry> entries;
    // Keeps only the models whose sport value matches the chosen sport; with no sport chosen the
    // list is empty.
    for (const DeviceType* model : DeviceType::tavriModels())
        if (restore.sport && model->sport.value == restore.sport->value)
            entries.push_back({model->name, model->value});
    std::optional<toolkit::DropdownButton::Entry> chosen;
    // Shows an earlier choice, so coming Back from the volume step shows the same model.
    if (restore.model)
        chosen = toolkit::DropdownButton::Entry{restore.model->name, restore.model->value};
    const QString title = QStringLiteral("Select device model");
    toolkit::setAccessibleName(*models_, title);
    models_->configure({.hint = QStringLiteral("Select"),
                        .entries = std::move(entries),
                        .value = chosen,
                        .font = BrandStyles::font(listStyle),
                        .textColor = BrandStyles::color(listStyle),
                        .onChanged = [this](const QString& key) {
                            state_.setState([this, key] {
                                // The key is the entry's value, model->value, which
                                // DeviceType::fromJson maps back to a model among the tavri
                                // models. A non-null result enables Continue.
                                state_.restorePage.model = DeviceType::fromJson(key, DeviceType::tavriModels());
                            });
                        }});
    _buildRestorePageTemplate({.content = models_,
                               .title = title,
                               .selection = restore.model != nullptr,
                               .caption = QStringLiteral("RESTORE SOFTWARE STEP 2 OF 4"),
                               .description = QStringLiteral("and model version:"),
                               .onBack =
                                   [&restore] {
                                       // Back clears the model but keeps the sport. On return to
                                       // this step, Continue stays off until a model is chosen
                                       // again.
                                       restore.model = nullptr;
                                       restore.stage.setValue(1);
                                   },
                               .onContinue = [&restore] { restore.stage.setValue(3); }});
}

void RestorePageExtension::_buildSelectRootPage() {
    RestorePageState& restore = state_.restorePage;
    // Drives are read again at each rebuild. Each entry uses the drive path as both its text and
    // its value. With no drives, the hint says so.
    const QStringList drives = state_.deviceManager.drives();
    std::vector<toolkit::DropdownButton::Entry> entries;
    for (const QString& drive : drives)
        entries.push_back({drive, drive});
    std::optional<toolkit::DropdownButton::Entry> chosen;
    if (restore.root)
        chosen = toolkit::DropdownButton::Entry{*restore.root, *restore.root};
    const QString title = QStringLiteral("Select device volume");
    toolkit::setAccessibleName(*roots_, title);
    roots_->configure(
        {.hint = drives.isEmpty() ? QStringLiteral("No removable device connected") : QStringLiteral("Select"),
         .entries = std::move(entries),
         .value = chosen,
         .font = BrandStyles::font(listStyle),
         .textColor = BrandStyles::color(listStyle),
         .onChanged = [this](const QString& path) {
             // Stores the chosen path, which enables Continue on the next rebuild.
             state_.setState([this, path] { state_.restorePage.root = path; });
         }});
    // Continue here starts the restore, not just a change of stage.
    _buildRestorePageTemplate({.content = roots_,
                               .title = title,
                               .selection = restore.root.has_value(),
                               .caption = QStringLiteral("RESTORE SOFTWARE STEP 3 OF 4"),
                               .description = QStringLiteral("this is the path to the root of the device file system:"),
                               .onBack = [&restore] { restore.stage.setValue(2); },
                               .onContinue = [this] { startRestore(); }});
}

// Sets stage 4 before any check. Even with no restorer, model or root, the wizard shows the
// progress step, but no restore starts.
void RestorePageExtension::startRestore() {
    RestorePageState& restore = state_.restorePage;
    // The progress step first: it has no Continue, so the restore starts once.
    restore.stage.setValue(4);
    if (!restore.restorer || !restore.model || !restore.root)
        return;
    // The callbacks may come after the window has gone.
    const QPointer<RestorePageExtension> page(this);
    // On success, the dialog's OK refreshes the device manager and returns to the main page.
    const auto onDone = [page] {
        if (!page)
            return;
        page->_showFinalDialog(QStringLiteral("Firmware copied to the device"),
                               QStringLiteral("Disconnect the USB cable and restart the device. Follow the "
                                              "instructions on the device to finish the restore process."),
                               [page] {
                                   if (!page)
                                       return;
                                   page->state_.deviceManager.refresh();
                                   page->state_.page.setValue(UpdaterPage::main);
                               });
    };
    // On failure, the dialog's OK goes to the support page.
    const auto onError = [page] {
        if (!page)
            return;
        page->_showFinalDialog(QStringLiteral("Restore failed"),
                               QStringLiteral("An error occured while attempting to restore your device. Please try "
                                              "again or contact Quenmar for support and share logs so we can figure "
                                              "out what went wrong together."),
                               [page] {
                                   if (page)
                                       page->state_.page.setValue(UpdaterPage::support);
                               });
    };
    // The fraction goes into restorePage.progress, whose listener calls setState so the progress
    // step is built again.
    const auto onProgress = [page](double fraction) {
        if (page)
            page->state_.restorePage.progress.setValue(fraction);
    };
    // The task is handed to toolkit::spawn rather than awaited here.
    toolkit::spawn(
        restore.restorer->restore(*restore.root, state_.deviceManager, *restore.model, onDone, onError, onProgress));
}

void RestorePageExtension::_buildProgressPage() {
    const std::optional<double> progress = state_.restorePage.progress.value();
    // The title switches at half progress: 0.3 shows the software text, and 0.5 or more shows the
    // shell update text. With no progress yet it shows the software text.
    progress_->configure({.title = progress && *progress >= 0.5 ? QStringLiteral("Downloading shell update")
                                                                : QStringLiteral("Downloading software"),
                          .status = {std::nullopt, state_.assetManager.iconDownload, progress}});
    // No selection and no callbacks: the button row hides, so nothing on this step can start a
    // second restore.
    _buildRestorePageTemplate({.content = progress_,
                               .title = QStringLiteral("Your device is in good hands"),
                               .caption = QStringLiteral("RESTORE SOFTWARE STEP 4 OF 4"),
                               .description = QStringLiteral("please wait until the restore is finished:")});
}

// Does nothing when state_.frame() is null. The dialog is kept in the QPointer dialog_, so
// finalDialog() reads null once it has closed.
void RestorePageExtension::_showFinalDialog(const QString& title, const QString& text, std::function<void()> onOk) {
    if (!state_.frame())
        return;
    // onOk is moved into the OK action and run through runNow when the button is pressed.
    dialog_ = BrandDialog::open(
        state_.frame(),
        {.icon = state_.assetManager.iconTriangle,
         .title = title,
         .message = text,
         .buttons = {{.text = QStringLiteral("OK"), .action = [onOk = std::move(onOk)] { return runNow(onOk); }}}});
}

// Cuts the text at linkText, then cuts each piece at underlined, and turns the segments into
// spans. Example: "Please contact us if ..." with linkText "contact us" gives "Please ", "contact
// us" and " if ...", and only the middle segment becomes a link.
std::vector<InlineSpan> RestorePageExtension::_buildRichText(const QString& text, const QString& linkText,
                                                             std::function<void()> onLink,
                                                             const std::optional<QString>& underlined) {
    const TextStyle linkStyle{std::nullopt, BrandStyles::linkColor, std::nullopt};
    QStringList segments = _split(text, linkText);
    if (underlined) {
        QStringList cut;
        for (const QString& segment : segments)
            cut += _split(segment, *underlined);
        segments = cut;
    }
    std::vector<InlineSpan> spans;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& segment = segments[i];
        // Empty pieces, left by an occurrence at either end of the text or by two occurrences side
        // by side, add no span.
        if (segment.isEmpty())
            continue;
        // i > 0 leaves out the first segment, the text before the first occurrence, so that
        // segment is never a link or underlined.
        if (i > 0 && segment == linkText)
            spans.push_back(MouseRegionSpan{{segment, linkStyle}, onLink});
        else
            spans.push_back(TextSpan{segment, bodyStyle, i > 0 && underlined && segment == *underlined});
    }
    return spans;
}

// Example: "a-b-c" with word "-" gives a, -, b, -, c, and a text without word gives one segment.
QStringList RestorePageExtension::_split(const QString& text, const QString& word) {
    // An empty word returns the text whole, since QString::split on an empty separator would cut
    // between every character.
    if (word.isEmpty())
        return {text};
    const QStringList parts = text.split(word);
    QStringList segments{parts.front()};
    for (qsizetype i = 1; i < parts.size(); ++i)
        segments << word << parts[i];
    return segments;
}

}  // namespace quenmar
