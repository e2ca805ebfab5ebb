#pragma once

#include <QStringList>
#include <functional>

namespace testing_support {

// One member of each item, in order: the names or keys a test compares.
template <typename Items, typename Member>
QStringList membersOf(const Items& items, Member member) {
    QStringList values;
    for (const auto& item : items)
        values.append(std::invoke(member, item));
    return values;
}

}  // namespace testing_support
