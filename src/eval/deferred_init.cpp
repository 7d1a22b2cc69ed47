#include "deferred_init.h"

// The linker defines these for a section whose name is a C identifier; weak,
// so that a program without the section links, with both null.
using Initializer = void (*)();
extern "C" const Initializer __start_vacuum_strategy_init[] __attribute__((weak));
extern "C" const Initializer __stop_vacuum_strategy_init[] __attribute__((weak));

void runDeferredInitializers() {
    for (const Initializer* next = __start_vacuum_strategy_init;
         next != __stop_vacuum_strategy_init; ++next) {
        (*next)();
    }
}
