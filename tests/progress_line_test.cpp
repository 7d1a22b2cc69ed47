// The progress line: drawn over itself on a terminal, never into a pipe.
#include "progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vacuum;

namespace {

// Points standard error at `fd` while it lives, then back where it was.
class StderrTo {
public:
    explicit StderrTo(int fd) : saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fd, STDERR_FILENO);
    }
    ~StderrTo() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    StderrTo(const StderrTo&) = delete;
    StderrTo& operator=(const StderrTo&) = delete;

private:
    int saved_;
};

// Returns what can be read from the descriptor now, without waiting.
std::string readable(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char bytes[256];
    for (ssize_t got; (got = read(fd, bytes, sizeof bytes)) > 0;) {
        text.append(bytes, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(ProgressLine, DrawsEachLineOverTheLastOnATerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(side, 0);
    {
        const StderrTo to(side);
        ProgressLine line;
        EXPECT_TRUE(line.shown());
        line.clear();  // nothing drawn yet: nothing to take away
        line.show("vacuum-eval: 1 of 3 rooms");
        line.show("vacuum-eval: 2 of 3 rooms");
        line.clear();
        line.clear();
    }
    EXPECT_EQ(readable(terminal),
              "\rvacuum-eval: 1 of 3 rooms\033[K\rvacuum-eval: 2 of 3 rooms\033[K\r\033[K");
    close(side);
    close(terminal);
}

TEST(ProgressLine, WritesNothingIntoAPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        const StderrTo to(ends[1]);
        ProgressLine line;
        EXPECT_FALSE(line.shown());
        line.show("vacuum-grade: built 1 of 2 submissions");
        line.clear();
    }
    EXPECT_EQ(readable(ends[0]), "");
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
