#pragma once

#include <QCoroTask>
#include <memory>

namespace quenmar {

class Application;

// App's entry point, called once by the runner once its window hosts the view.
void main();

// The application object over the runner; it touches no file.
std::shared_ptr<Application> makeApplication();

// The single-instance decision: true when this start goes on, holding the instance.
// A later start asks the running one to come to the front and ends with code 0, or
// says on standard error that it could not and ends with code 1. On Linux it comes
// before anything touches the data folder, elsewhere after registration.
QCoro::Task<bool> keepsOnlyInstance(Application& application);

// Creates, wires and registers every service, in a fixed order, application second.
QCoro::Task<> runDependencyInjection(std::shared_ptr<Application> application);
QCoro::Task<> runDependencyInjection();

// After registration: ends a second instance (Windows) before any page, minimises
// the window when started at log-in, and shows the root widget.
QCoro::Task<> launchApplication();

}  // namespace quenmar
