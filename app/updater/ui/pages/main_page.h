#pragma once

#include <QWidget>
#include <memory>

namespace quenmar {

class MainPageState;

// The home page of the root widget and the only page object: it makes its state,
// which shows every page of the window inside it.
class MainPage : public QWidget {
public:
    explicit MainPage(QWidget* parent = nullptr);
    ~MainPage() override;

    MainPageState& state() const { return *state_; }

private:
    std::unique_ptr<MainPageState> state_;
};

}  // namespace quenmar
