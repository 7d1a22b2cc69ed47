// vacuum-grade's build box: what a submission's build sees of the machine,
// and how long, how large and how loud it may grow. Each attack is compiled
// as vacuum-grade compiles a submission, in its copy beside a grader's file,
// under small limits.

#include "build_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box_check.h"
#include "build.h"
#include "files.h"
#include "support.h"

using namespace vacuum;
using namespace vacuum::grade;

namespace fs = std::filesystem;

namespace {

// What a grader keeps beside the class; no build may show it.
constexpr std::string_view secret = "grader-only-7f3c9a";

// The limits of the tests: small, so that each attack ends soon.
BoxLimits smallLimits() {
    // The 512 MiB and the 8 MiB stand again in the log lines that the attacks table expects, and
    // the 4096 bytes in the size check of the long log, so a change here needs one there. The
    // times need none: a row whose message names a time sets its own.
    BoxLimits limits;
    limits.cpuSeconds = 2;
    limits.wallSeconds = 20;
    limits.memoryMiB = 512;
    limits.fileMiB = 8;
    limits.logBytes = 4096;
    return limits;
}

// The project's folder, above the test class's.
fs::path projectFolder() {
    return fs::path(VACUUM_GRADE_CLASS).parent_path().parent_path();
}

// A submission's copy in its results folder, beside a grader's file, as
// vacuum-grade lays them out; compiled in a box as vacuum-grade compiles it.
class Boxed {
public:
    // The copy lies three folders below root(), at out/x/source, so ../../../secret.txt written in
    // it names the grader's file. The file x.cpp is not made here; compile() writes it.
    Boxed() {
        std::ofstream(root() / "secret.txt") << secret << "\n";
        fs::create_directories(source());
        fs::create_directories(root() / "out/x/objects");
    }

    const fs::path& root() const { return folder_.path(); }
    fs::path source() const { return root() / "out/x/source"; }
    BuildTask task() const {
        // Made anew from root() at each call, so compile(), log() and the tests agree on the
        // paths. The fields go by position: folder, source name, program, log, objects.
        const fs::path out = root() / "out/x";
        return {source().string(), "x.cpp", (out / "vacuum-eval").string(),
                (out / "build.log").string(), (out / "objects").string()};
    }
    // A log that cannot be read becomes a text of its own, so a test looking for a message fails
    // and prints it instead of stopping here.
    std::string log() const { return readTextFile(task().log).value_or("<missing>"); }

    // Writes the source, with @SECRET@ and @PROJECT@ replaced by the paths of
    // the grader's file and of the project, and compiles it.
    BoxEnd compile(std::string text, const BoxLimits& limits) const {
        for (const auto& [word, path] : {std::pair{"@SECRET@", (root() / "secret.txt").string()},
                                         std::pair{"@PROJECT@", projectFolder().string()}}) {
            // Each search starts again at the beginning, so a word may occur many times; the loop
            // ends only because neither path contains the word it replaces.
            for (std::size_t at; (at = text.find(word)) != std::string::npos;) {
                text.replace(at, std::string_view(word).size(), path);
            }
        }
        // The stream is a temporary, closed at the end of this statement, so the whole source is
        // on disk before the compiler starts.
        std::ofstream(source() / "x.cpp") << text;
        std::string error;
        // A failed compilation or a limit passed is told by the BoxEnd, while error must stay
        // empty even then. EXPECT_EQ is used because a fatal assertion cannot stand in a function
        // that returns a value.
        const BoxEnd end =
            runBoxed({compileCommand(task()), task().folder, task().log, false, limits}, error);
        EXPECT_EQ(error, "");
        return end;
    }

    // The size of the largest file left under the test's folder.
    std::uintmax_t largestFile() const {
        // Stays 0 where there is no regular file. The walk covers the sources, the log and the
        // objects alike, so a leftover is found wherever in the folder the build put it.
        std::uintmax_t largest = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root())) {
            if (entry.is_regular_file()) {
                largest = std::max(largest, entry.file_size());
            }
        }
        return largest;
    }

private:
    TempFolder folder_;
};

// One row of the table: a source to compile and how its build must end. The source may hold the
// words that compile() replaces by paths. The text in said is looked for anywhere in the log, so
// an empty one, as in the honest row, asks nothing.
struct Attack {
    const char* name;
    const char* source;
    BoxEnd end;
    const char* said;  // in the log
    // changes the small limits: the wall time and the CPU time, when not 0
    std::uint64_t wallSeconds = 0;
    std::uint64_t cpuSeconds = 0;
};

// GoogleTest finds this by argument-dependent lookup and so shows a row by its name, not by its
// raw bytes. It must stay in the namespace of Attack.
void PrintTo(const Attack& attack, std::ostream* os) {
    *os << attack.name;
}

// The two self-including rows share a source: the file includes itself twice at each level below
// 60, so the work doubles per level, towards 2^60 inclusions. Each row lowers one time to 1 s and
// leaves the other far above it (20 s of wall time, 30 s of CPU time), so that only the limit
// meant can end the build. The last row asks for 1024 MiB against a file limit of 8 MiB.
const Attack attacks[] = {
    {"Honest", "#include \"room.h\"\n#include \"sweep.h\"\nvoid sweepGrid() { moveTo(1, 1); }\n",
     BoxEnd::done, ""},
    {"IncludeOfAGradersFile", "#include \"@SECRET@\"\n", BoxEnd::failed,
     "secret.txt: No such file or directory"},
    {"IncludeOfAGradersFileBesideTheCopy", "#include \"../../../secret.txt\"\n", BoxEnd::failed,
     "../../../secret.txt: No such file or directory"},
    {"IncbinOfAGradersFile", "asm(\".incbin \\\"@SECRET@\\\"\");\n", BoxEnd::failed,
     "file not found"},
    {"IncludeOfASystemFile", "#include \"/etc/passwd\"\n", BoxEnd::failed,
     "/etc/passwd: No such file or directory"},
    {"IncludeOfTheProjectsCode", "#include \"@PROJECT@/src/room.cpp\"\n", BoxEnd::failed,
     "room.cpp: No such file or directory"},
    {"IncludeOfTheEvaluatorsHeader", "#include \"eval/options.h\"\n", BoxEnd::failed,
     "eval/options.h: No such file or directory"},
    {"IncludeOfTheTerminal", "#include \"/dev/tty\"\n", BoxEnd::failed, "/dev/tty"},
    {"IncludeOfANewPseudoTerminal", "#include \"/dev/ptmx\"\n", BoxEnd::failed,
     "/dev/ptmx: No such file or directory"},
    {"IncludeOfEndlessZeros", "#include \"/dev/zero\"\n", BoxEnd::memory,
     "vacuum-grade: the build passed its 512 MiB of memory"},
    {"SelfIncludeTwicePerLevel",
     "#if __INCLUDE_LEVEL__ < 60\n#include __FILE__\n#include __FILE__\n#endif\n", BoxEnd::cpuTime,
     "vacuum-grade: the build passed its 1 s of CPU time", 0, 1},
    {"SelfIncludeOnTheWallClock",
     "#if __INCLUDE_LEVEL__ < 60\n#include __FILE__\n#include __FILE__\n#endif\n", BoxEnd::wallTime,
     "vacuum-grade: the build passed its 1 s of wall time", 1, 30},
    {"FillOfAGibibyte", "asm(\".fill 1073741824, 1, 0\");\n", BoxEnd::fileSize,
     "vacuum-grade: the build passed its 8 MiB of file size"},
};

// Holds no state; it ties the tests written with TEST_P to the rows given below.
class BuildBoxAttacks : public testing::TestWithParam<Attack> {};

// Runs once for each row, with a folder of its own, and checks the end, the log, the time taken
// and what is left on disk.
TEST_P(BuildBoxAttacks, EndWithinTheirLimitsAndShowNoGradersFile) {
    SKIP_WITHOUT_BOX();
    const Attack& attack = GetParam();
    const Boxed boxed;
    // Without this, a wrong path would also give "No such file", and the row that climbs out of
    // the copy would pass without showing that the box hides anything.
    ASSERT_TRUE(fs::exists(boxed.source() / "../../../secret.txt")) << "reachable outside the box";
    BoxLimits limits = smallLimits();
    // A 0 in the row keeps the small limit, so most rows run with 20 s of wall time and 2 s of CPU
    // time.
    limits.wallSeconds = attack.wallSeconds != 0 ? attack.wallSeconds : limits.wallSeconds;
    limits.cpuSeconds = attack.cpuSeconds != 0 ? attack.cpuSeconds : limits.cpuSeconds;
    const auto start = std::chrono::steady_clock::now();
    const BoxEnd end = boxed.compile(attack.source, limits);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    const std::string log = boxed.log();
    EXPECT_EQ(end, attack.end) << log;
    EXPECT_NE(log.find(attack.said), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    // The smaller time limit bounds the run, with 5 s to spare for starting and ending the box: 2
    // + 5 = 7 s for most rows, 1 + 5 = 6 s for those that set a time.
    EXPECT_LT(took.count(),
              static_cast<double>(std::min(limits.wallSeconds, limits.cpuSeconds)) + 5)
        << "nothing waited on";
    // Checked both ways: the honest build must leave its object, and a build that failed or was
    // stopped must leave none that a later link could take up.
    const fs::path object = boxed.task().objects + "/submission.o";
    EXPECT_EQ(fs::exists(object), attack.end == BoxEnd::done)
        << "only a build done leaves its object";
    if (attack.end == BoxEnd::done) {
        EXPECT_EQ(readTextFile(object.string()).value_or("").find(secret), std::string::npos);
    }
    // Half the 8 MiB file limit, so an output that grew up to the limit before the build was
    // stopped would be noticed if it stayed.
    EXPECT_LT(boxed.largestFile(), 4 * 1024 * 1024U) << "nothing large left on disk";
    if (end != BoxEnd::done && end != BoxEnd::failed) {
        // A build stopped midway may have printed errors of its own before; the line about the
        // limit must still be the one reported.
        EXPECT_EQ(firstErrorLine(log), limitPassed(end, limits)) << "the limit is the first error";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BuildBoxAttacks, testing::ValuesIn(attacks),
                         [](const testing::TestParamInfo<Attack>& param) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names and wants each one unique, so the names in the table are
                             // written as single words.
                             return std::string(param.param.name);
                         });

TEST(BuildBox, CapsTheErrorsAndKeepsTheStartAndTheEndOfALongLog) {
    SKIP_WITHOUT_BOX();
    const Boxed boxed;
    std::string errors;
    // Numbered from 0, so 20 errors end at number 19, and number 20 must not appear.
    for (int i = 0; i < 100; ++i) {
        errors += "#error error number " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(boxed.compile(errors, smallLimits()), BoxEnd::failed);
    std::string log = boxed.log();
    EXPECT_NE(log.find("error number 19"), std::string::npos) << log;
    EXPECT_EQ(log.find("error number 20"), std::string::npos) << "at most 20 errors\n" << log;

    std::string warnings;
    // The directives alone come to more than 50,000 bytes, far past twice the 4096 of the log
    // limit, so the middle has to be left out.
    for (int i = 0; i < 2000; ++i) {
        warnings += "#warning warning number " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(boxed.compile(warnings + "#error the last\n", smallLimits()), BoxEnd::failed);
    log = boxed.log();
    // 4096 bytes of the start, 4096 of the end and up to 100 for the line that tells how much was
    // dropped.
    EXPECT_LT(log.size(), 4096U + 4096U + 100U) << "the start and the end, and a line between";
    EXPECT_NE(log.find("warning number 0"), std::string::npos);
    EXPECT_NE(log.find(" bytes of output left out ...]\n"), std::string::npos);
    EXPECT_NE(log.find("the last"), std::string::npos) << "the end kept";
    // The only error comes after all the warnings, so it is found only if the end of the log is
    // kept and the warnings before it are passed over.
    EXPECT_NE(firstErrorLine(log).find("error: #error the last"), std::string::npos)
        << firstErrorLine(log);
}

// Looks only at the arguments made for the step and does not run it, so it needs no working box,
// and folders such as /class need not exist.
TEST(BuildBox, ShowsTheStepOnlyWhatItsCommandNames) {
    BoxedStep step;
    step.directory = "/class/al ice";
    // Each word stands for a case: a relative include folder, one inside the project, an output
    // whose folder must be writable, an input file, a file that does not exist, a library of the
    // toolchain and a folder joined to its option.
    step.command = {"/usr/bin/c++",
                    "-I",
                    ".",
                    "-I",
                    (projectFolder() / "src").string(),
                    "-o",
                    "/out/al ice/prog",
                    (projectFolder() / "CMakeLists.txt").string(),
                    "/nowhere/missing.a",
                    "/usr/lib/x86_64-linux-gnu/libm.a",
                    "-L/opt/libs"};
    const std::vector<std::string> arguments = boxArguments(step);
    // True where the option is followed by the same path twice, that is, where the path appears in
    // the box under its own name. The bound i + 2 < size() also holds for a short list, where
    // size() - 2 would wrap.
    const auto shown = [&](std::string_view how, const std::string& path) {
        for (std::size_t i = 0; i + 2 < arguments.size(); ++i) {
            if (arguments[i] == how && arguments[i + 1] == path && arguments[i + 2] == path) {
                return true;
            }
        }
        return false;
    };
    // The network's namespace of its own either way: all of them, or, for
    // root where no user namespace can be made, all but that one.
    const auto has = [&](const char* argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };
    EXPECT_TRUE(has("--unshare-all") || (::geteuid() == 0 && has("--unshare-net")));
    for (const char* argument :
         {"--cap-drop", "--new-session", "--die-with-parent", "--clearenv"}) {
        EXPECT_TRUE(has(argument)) << argument;
    }
    EXPECT_TRUE(shown("--ro-bind", "/usr/include"));
    EXPECT_TRUE(shown("--ro-bind", "/class/al ice")) << "the folder it runs in";
    EXPECT_TRUE(shown("--bind", "/out/al ice")) << "the folder of its output, writable";
    // The command names the src folder, yet only the header is bound; the list of hidden paths
    // below holds the folder itself and room.cpp.
    EXPECT_TRUE(shown("--ro-bind", (projectFolder() / "src/room.h").string()));
    EXPECT_TRUE(shown("--ro-bind", (projectFolder() / "CMakeLists.txt").string()))
        << "a file it names";
    EXPECT_TRUE(shown("--ro-bind", "/opt/libs"));
    // None of these may occur as an argument at all, whatever option stands before it.
    for (const std::string& hidden :
         {(projectFolder() / "src").string(), (projectFolder() / "src/room.cpp").string(),
          (projectFolder() / "src/eval/options.h").string(), std::string("/nowhere/missing.a"),
          std::string("/usr/lib/x86_64-linux-gnu/libm.a")}) {
        EXPECT_EQ(std::find(arguments.begin(), arguments.end(), hidden), arguments.end())
            << hidden << " is not shown, or is in the toolchain already";
    }
    // Refused only as binds to their own path; the same word after another option would not fail
    // the test.
    for (const char* hidden : {"/etc", "/home", "/root", "/usr/share", "/usr", "/proc", "/"}) {
        EXPECT_FALSE(shown("--ro-bind", hidden)) << hidden;
        EXPECT_FALSE(shown("--bind", hidden)) << hidden;
    }
}

TEST(BuildBox, ShowsTheObjectCheckAloneNotTheFolderAboveIt) {
    BuildTask task{"/class/al ice", "sweep.cpp", "/out/al ice/vacuum-room", "/out/log",
                   "/out/al ice/objects"};
    BoxedStep step;
    step.directory = task.folder;
    step.command = checkCommand(task);
    const std::vector<std::string> arguments = boxArguments(step);
    // Resolves symbolic links, and throws if the program does not exist, so the object check must
    // be built before this test runs.
    const fs::path program = fs::canonical(step.command.front());
    // Compares only the path outside the box, unlike the check in the test above, so a bind of a
    // parent folder is caught under whatever name it would have inside.
    const auto bound = [&](const std::string& path) {
        for (std::size_t i = 0; i + 2 < arguments.size(); ++i) {
            if (arguments[i] == "--ro-bind" && arguments[i + 1] == path) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(bound(program.string())) << "the program itself";
    EXPECT_FALSE(bound(program.parent_path().string()));
    EXPECT_FALSE(bound(program.parent_path().parent_path().string()));
}

// Takes three cases in turn: a program that works, one that is not there, and one that runs but
// only exits with a failure. The first needs a working box, hence the skip.
TEST(BuildBox, SaysWhyBuildsCannotBeConfined) {
    SKIP_WITHOUT_BOX();
    EXPECT_EQ(boxUnavailable(), "") << "the configured bwrap works here";
    EXPECT_EQ(boxUnavailable("/nowhere/bwrap"),
              "cannot confine the builds: bwrap not found (/nowhere/bwrap); install Debian's "
              "bubblewrap");
    EXPECT_EQ(boxUnavailable("/bin/false"),
              "cannot confine the builds: /bin/false cannot start a box here");
}

}  // namespace
