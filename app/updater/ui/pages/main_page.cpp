#include "updater/ui/pages/main_page.h"

#include <QVBoxLayout>

#include "toolkit/page_frame.h"
#include "updater/ui/pages/main_page_state.h"

namespace quenmar {

MainPage::MainPage(QWidget* parent) : QWidget(parent), state_(std::make_unique<MainPageState>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state_->frame());
    state_->initState();
}

// The window goes first: nothing of it may call into the state while it goes.
MainPage::~MainPage() { delete state_->frame(); }

}  // namespace quenmar
