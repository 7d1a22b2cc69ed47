#pragma once

namespace vacuum {

// The exit statuses of vacuum-eval and vacuum-grade, as their usage texts
// state them.

inline constexpr int exitOk = 0;           // every room ok (grading: and every submission built)
inline constexpr int exitCannotWrite = 1;  // an output could not be written, or the run failed
inline constexpr int exitBadInput = 2;     // a bad command line or input file
inline constexpr int exitNotAllOk = 3;  // some room not ok (grading: or some submission not built)

// Returns the status of a run that a signal ended: 128 and the signal, as a
// shell reports a program that the signal killed.
constexpr int exitBySignal(int signal) {
    return 128 + signal;
}

}  // namespace vacuum
