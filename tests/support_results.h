#pragma once

#include <cstdint>
#include <string>

#include "result.h"

// Builders of the evaluator's results for the tests of the units that read
// them.

// Returns the result of room `number`: its figures, the garbage reachable and
// the least moves, how it ended and what ended it.
vacuum::RoomResult roomResult(std::uint64_t number, Figures figures, int reachable = 0,
                              int least = 0, vacuum::Outcome outcome = vacuum::Outcome::ok,
                              std::string detail = "");
