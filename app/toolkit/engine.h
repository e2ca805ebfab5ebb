#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace toolkit {

// Stands in for the UI engine the runner hosts: the view inside the main window
// where App shows its root widget, and the plug-ins the runner registered.
class Engine {
public:
    static Engine& instance();

    void attachView(QWidget* view);
    QWidget* view() const { return view_; }

    void registerPlugin(const QString& name) { plugins_.append(name); }
    const QStringList& plugins() const { return plugins_; }

    // Makes root the content of the view (or a top-level window when no view
    // is attached, as in widget tests).
    void show(QWidget* root);

private:
    QPointer<QWidget> view_;
    QStringList plugins_;
};

}  // namespace toolkit
