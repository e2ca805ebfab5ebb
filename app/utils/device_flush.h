#pragma once

#include <QString>
#include <functional>

namespace quenmar {

// Every wait for a device to take the bytes written to it goes through here. Each
// call blocks for as long as the device takes (seconds on a slow volume): call it
// in the queue of its volume (toolkit::awaitDeviceWork), never on the loop.

// Flushes the file or folder open as descriptor (at path) to its device: 0 when
// done, else the error number.
int flushDescriptor(int descriptor, const QString& path);
// Flushes folder's entries to its device, so that a rename into it outlives a power
// loss: 0 when done, else the error number.
int flushFolder(const QString& folder);
// Flushes everything written to the file system that holds folder: 0 when done,
// else the error number.
int flushFileSystem(const QString& folder);

// Lets a test play a slow or failing device: called on the flushing thread before
// every flush, with the path flushed; an error number other than 0 fails that
// flush with it. Empty (the product's case): the flushes go straight on.
using FlushHook = std::function<int(const QString& path)>;
void setFlushHook(FlushHook hook);

}  // namespace quenmar
