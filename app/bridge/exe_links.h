#pragma once

namespace quenmar {

// The six functions that the runner exports, bound once by name.
class ExeLinks {
public:
    explicit ExeLinks(void* executable);

    int (*const answerToEverything)();
    void (*const answerCallback)(void (*)());
    int (*const bringToFront)();
    int (*const minimize)();
    int (*const createLink)(const char* link, const char* target, const char* arguments, const char* workDir,
                            const char* description);
    const char* (*const arguments)();
};

}  // namespace quenmar
