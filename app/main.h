#pragma once

#include <QCoroTask>

namespace quenmar {

// App's entry point, called once by the runner once its window hosts the view.
void main();

// Creates, wires and registers every service, in a fixed order.
QCoro::Task<> runDependencyInjection();

// After registration: ends a second instance (Windows) before any page, minimises
// the window when started at log-in, and shows the root widget.
QCoro::Task<> launchApplication();

}  // namespace quenmar
