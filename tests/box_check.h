#pragma once

#include <gtest/gtest.h>

#include <string>

#include "build_box.h"

// What the tests of confined builds need of the machine: bubblewrap able to
// start a box, which a plain chroot, for one, cannot give.

// Returns why no build can be confined here (boxUnavailable's answer, asked
// once), or "".
inline const std::string& boxMissing() {
    static const std::string why = vacuum::grade::boxUnavailable();
    return why;
}

// Skips the test where no build can be confined, saying why.
#define SKIP_WITHOUT_BOX()            \
    if (!boxMissing().empty()) {      \
        GTEST_SKIP() << boxMissing(); \
    }
