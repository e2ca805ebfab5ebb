#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace quenmar {

class BrandButton;
class BrandSwitch;
class BrandText;

// A settings line: title (with the recommended tag), subtitle, and on the right a
// switch showing value, or an "OPEN" button when there is no value.
class BrandSettingsItem : public QWidget {
public:
    struct Params {
        QString title{};
        QString subtitle{};
        std::optional<bool> value{};
        bool recommended = false;
        // The switch's new state, or absent from "OPEN".
        std::function<void(std::optional<bool>)> onChanged{};
    };

    explicit BrandSettingsItem(const Params& params, QWidget* parent = nullptr);

    void configure(const Params& params);

    BrandSwitch* toggle() const { return switch_; }
    BrandButton* openButton() const { return open_; }

private:
    Params params_;
    BrandText* title_;
    BrandText* tag_;
    BrandText* subtitle_;
    BrandSwitch* switch_;
    BrandButton* open_;
};

}  // namespace quenmar
