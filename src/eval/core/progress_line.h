#pragma once

#include <string_view>

namespace vacuum {

// A line on standard error that tells how far a long run has come, each one
// drawn over the last, and only when standard error is a terminal: never in
// a file or a pipe that a program reads.
class ProgressLine {
public:
    // Looks once whether standard error is a terminal.
    ProgressLine();

    // Whether the line is drawn at all: standard error is a terminal.
    bool shown() const { return shown_; }

    // Draws the text in place of the line drawn before, when shown.
    void show(std::string_view text);

    // Takes the line away, if one is drawn, so that what follows starts on a
    // clean line.
    void clear();

private:
    bool shown_;
    bool drawn_ = false;  // a line is on the terminal now
};

}  // namespace vacuum
