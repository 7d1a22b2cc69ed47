// A submission's build: its commands, the line that tells its error and its
// warnings counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace {

// Fixes which line wins. A limit passed comes before any compiler error, an error before the
// context lines around it, and an undefined reference before the linker's closing summary. Failing
// these, the first line that is not empty is taken, and for an empty log a fixed sentence.
TEST(FirstErrorLine, TakesTheLineThatTellsTheError) {
    struct Case {
        std::string log;
        std::string expected;
    };
    // The last case has four candidates: a compiler error, a refusal, a fatal error and the limit.
    // The limit wins although it comes last, and its "vacuum-grade: " prefix is dropped. The
    // assembler's case shows that "Error:" with a capital counts too.
    const Case cases[] = {
        {"a.cpp: In function 'void sweepGrid()':\na.cpp:6:39: error: expected ';'\n"
         "a.cpp:9:1: error: second\n",
         "a.cpp:6:39: error: expected ';'"},
        {"a.cpp:2:5: warning: unused\n/usr/bin/ld: main.o: undefined reference to `sweepGrid()'\n"
         "collect2: error: ld returned 1 exit status\n",
         "/usr/bin/ld: main.o: undefined reference to `sweepGrid()'"},
        {"\nc++: fatal error: no input files\n", "c++: fatal error: no input files"},
        {"\n\nsomething odd\n", "something odd"},
        {"", "the build failed and said nothing"},
        {"/tmp/cc1.s: Assembler messages:\n/tmp/cc1.s:6: Error: file not found: x.bin\n",
         "/tmp/cc1.s:6: Error: file not found: x.bin"},
        {"a.cpp:1:10: error: first\nvacuum-grade: a refusal\nc++: fatal error: Killed signal\n"
         "vacuum-grade: the build passed its 60 s of CPU time\n",
         "the build passed its 60 s of CPU time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(firstErrorLine(c.log), c.expected);
    }
}

TEST(CountWarnings, CountsTheDiagnosticsNotTheSourceTheyQuote) {
    // Four lines count: the unused variable, the #warning, the one from cc1plus, which has no line
    // number, and the linker's. The quoted source line also holds "warning:", after a file and a
    // position, but inside the compiler's excerpt, so a submission cannot raise its count by a
    // string. Notes and errors do not count.
    const std::string log =
        "sweep.cpp: In function 'void sweepGrid()':\n"
        "sweep.cpp:10:9: warning: unused variable 'tries' [-Wunused-variable]\n"
        "   10 |     int tries = 0; // \"a.cpp:1:1: warning: forged\"\n"
        "      |         ^~~~~\n"
        "top_row.h:3:2: warning: #warning a warning of its own [-Wcpp]\n"
        "cc1plus: warning: command-line option '-Wfoo' is valid for C only\n"
        "/usr/bin/ld: warning: x.o: missing .note.GNU-stack section\n"
        "sweep.cpp:12:1: note: in expansion of macro\n"
        "sweep.cpp:14:3: error: 'x' was not declared in this scope\n";
    EXPECT_EQ(countWarnings(log), 4U);
    EXPECT_EQ(countWarnings(""), 0U);
    // The last line counts even without a line end, as in a log that was cut short.
    EXPECT_EQ(countWarnings("a.cpp:1:1: warning: no line end"), 1U);
}

// Only the argument lists are examined; nothing is compiled, so the folders need not exist. The
// blank in "al ice" is there to show that no path is split.
TEST(BuildCommand, CompilesWithTheBuildsFlagsButNotTheProjectsWarnings) {
    const BuildTask task{"/class/al ice", "sweep.cpp", "/out/al ice/vacuum-room", "/out/log",
                         "/out/al ice/objects"};
    const std::vector<std::string> compile = compileCommand(task);
    const std::vector<std::string> link = linkCommand(task);
    // Compares whole arguments, so a path split at its blank, or joined to its option, is not
    // found.
    const auto has = [](const std::vector<std::string>& command, std::string_view argument) {
        return std::find(command.begin(), command.end(), argument) != command.end();
    };
    EXPECT_TRUE(has(compile, "-Wall"));
    EXPECT_TRUE(has(compile, "-Wextra"));
    EXPECT_TRUE(has(compile, "-std=c++20"));
    for (const char* strict :
         {"-Wpedantic", "-Wshadow", "-Wconversion", "-Wsign-conversion", "-Werror"}) {
        EXPECT_FALSE(has(compile, strict)) << strict;
    }
    EXPECT_TRUE(has(compile, "sweep.cpp"));
    EXPECT_TRUE(has(compile, "/out/al ice/objects/submission.o"))
        << "a name with a blank is one argument";
    EXPECT_TRUE(has(link, "/out/al ice/vacuum-room")) << "a name with a blank is one argument";
    EXPECT_TRUE(has(link, "/out/al ice/objects/submission.o"));
    EXPECT_TRUE(has(link, "-static")) << "no dynamic loader runs before the room program";
    // Takes the first object in link order; it must be there before it is dereferenced below.
    const auto firstObject = std::find_if(link.begin(), link.end(),
                                          [](const std::string& a) { return a.ends_with(".o"); });
    ASSERT_NE(firstObject, link.end());
    EXPECT_EQ(*firstObject, VACUUM_ROOM_SERVER_OBJECT)
        << "the server as an object, not a member, and first: its .preinit_array entry first";
    const std::vector<std::string> check = checkCommand(task);
    EXPECT_TRUE(check.front().ends_with("/vacuum-room-check")) << check.front();
    // The program's folder depends on where the project was built, so the first word is checked by
    // its ending alone and the rest word for word.
    EXPECT_EQ(
        std::vector<std::string>(check.begin() + 1, check.end()),
        (std::vector<std::string>{"--source", "sweep.cpp", "/out/al ice/objects/submission.o"}));
    // Matched by its beginning, so that every kind of sanitizer is covered, whatever follows the =
    // sign.
    for (const std::string& argument : link) {
        EXPECT_FALSE(argument.starts_with("-fsanitize")) << argument;
    }
    // The folder is given as ".", relative to where the compiler runs, so the -I must stand
    // directly before it.
    const auto included = std::find(compile.begin(), compile.end(), ".");
    ASSERT_NE(included, compile.end());
    EXPECT_EQ(*(included - 1), "-I") << "the submission's folder on the include path";
    // Matches by ending, since the folders before these names differ from one build of the project
    // to another.
    const auto linked = [&](std::string_view ending) {
        return std::any_of(link.begin(), link.end(),
                           [&](const std::string& a) { return a.ends_with(ending); });
    };
    EXPECT_TRUE(linked("room_main.cpp.o")) << "the room side's main, compiled once";
    EXPECT_TRUE(linked("libvacuum_room_frame.a"));
    EXPECT_FALSE(linked("libvacuum_eval.a")) << "nothing of the evaluator";
}

}  // namespace
