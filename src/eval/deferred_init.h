#pragma once

#include <string_view>

// Static initializers that vacuum-grade keeps out of a submission's start-up:
// it moves them into a section of this name, and the room's process runs
// them once its sandbox is up, before sweepGrid. The name is spelled again in
// deferred_init.cpp, where the linker's start and stop symbols for the
// section bear it.
inline constexpr std::string_view deferredInitSection = "vacuum_strategy_init";

// Runs the initializers of that section, in their order; does nothing in a
// program whose strategy's initializers ran at start-up as usual.
void runDeferredInitializers();
