#pragma once

#include <QEvent>
#include <QObject>

namespace testing_support {

// Counts the events of one type that reach an object, from its making on; made after
// another filter on the object, it sees each event before that one.
class EventCounter : public QObject {
public:
    EventCounter(QObject& watched, QEvent::Type type) : type_(type) { watched.installEventFilter(this); }

    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    int count_ = 0;
};

}  // namespace testing_support
