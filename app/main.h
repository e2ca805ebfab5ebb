#pragma once

#include <QCoroTask>

namespace quenmar {

// App's entry point, called once by the runner once its window hosts the view.
void main();

// Creates, wires and registers every service, in a fixed order.
QCoro::Task<> runDependencyInjection();

}  // namespace quenmar
