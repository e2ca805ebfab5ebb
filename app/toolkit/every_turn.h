#pragma once

#include <functional>

namespace toolkit {

// Runs step once on each later turn of the event loop, after what else that turn
// has to do, until step returns false. Nothing is allocated or posted per turn, so
// work sliced into many small steps costs little beyond the steps themselves. A
// step that throws ends the steps; its error goes to the error zone.
void everyTurn(std::function<bool()> step);

}  // namespace toolkit
