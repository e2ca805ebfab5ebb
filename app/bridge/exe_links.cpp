/*
 * Binds the runner's six exported functions by name, in member order, from the handle
 * NativeLib::_exe gives; NativeLib keeps one such object per process.
 */
#include "bridge/exe_links.h"

#include "utils/native_loader.h"

namespace quenmar {

ExeLinks::ExeLinks(void* executable)
    : answerToEverything(lookupNativeFunction<int()>(executable, "answer_to_everything")),
      answerCallback(lookupNativeFunction<void(void (*)())>(executable, "answer_callback")),
      bringToFront(lookupNativeFunction<int()>(executable, "bring_to_front")),
      minimize(lookupNativeFunction<int()>(executable, "minimize")),
      createLink(lookupNativeFunction<int(const char*, const char*, const char*, const char*, const char*)>(
          executable, "create_link")),
      arguments(lookupNativeFunction<const char*()>(executable, "arguments")) {}

}  // namespace quenmar
