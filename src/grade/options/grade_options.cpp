/*
 * Turns the program's arguments into one GradeOptions value and derives a build's limits from it.
 * parseGradeOptions builds a table whose entries are bound to the fields of that value, so reading
 * the arguments fills the value in place. The checks that need several options at once run only
 * after the whole line is read. Trouble is handed back as text in the value's error field, which a
 * caller has to look at before using the rest.
 */
#include "grade_options.h"

namespace vacuum::grade {

namespace {

// Given both to refusal and to readCommandLine, so that errors found while reading and those found
// afterwards carry the same name.
constexpr std::string_view program = "vacuum-grade";

// A build stopped past this many times its CPU time on the wall clock.
constexpr std::uint64_t wallPerCpu = 3;

// Checks what the options say together, once all are read. Returns "" or
// the refusal.
std::string checkCombinations(const GradeOptions& options) {
    // The first check that fails decides the answer, so a line that lacks both --out and a
    // submission is told only about --out.
    if (options.out.empty()) {
        return refusal(program, "--out DIR is needed: the folder the results go to");
    }
    if (options.submissions.empty()) {
        return refusal(program,
                       "no submission given: name .cpp files or folders after the options");
    }
    // Only this direction is refused: --publish without --practice is valid and gives the view
    // without seeds or replay pages.
    if (options.practice && options.publish.empty()) {
        return refusal(program, "--practice says what --publish may show: give --publish FOLDER");
    }
    // Neither option's own range can catch this, as it depends on both: --first-seed 4294967295 is
    // accepted alone, yet leaves no seed in range for a second room. The text returned lacks the
    // program's name, which is added here.
    const std::string past = seedsPastTheLast(options.rooms, options.firstSeed);
    return past.empty() ? "" : refusal(program, past);
}

}  // namespace

// The ranges, defaults and the "three times" of the build's wall clock are typed out here, not
// taken from the constants. Changing wallPerCpu, minBuildMemory, maxCopyThreshold or a default
// means changing this text too.
const std::string_view gradeUsage =
    "Usage: vacuum-grade --out DIR [--rooms N] [--first-seed S] [--jobs N] [--time-limit S]\n"
    "                    [--memory-limit MIB] [--max-moves N] [--max-timeouts K]\n"
    "                    [--stderr-limit KIB] [--copy-threshold PERCENT]\n"
    "                    [--build-time-limit S] [--build-memory-limit MIB]\n"
    "                    [--build-file-limit MIB] [--publish FOLDER [--practice]]\n"
    "                    SUBMISSION...\n"
    "Builds every submission into a room program of its own, evaluates each one and\n"
    "the reference strategy on the same rooms, and ranks them. A submission is a .cpp\n"
    "file, or a folder holding exactly one .cpp file; its name is the file's name\n"
    "without .cpp, or the folder's name. Each one is compiled and linked under\n"
    "bubblewrap (bwrap), which shows it only the toolchain, the frame's headers and its\n"
    "own files.\n"
    "\n"
    "  --out DIR             the folder the results go to, made if missing\n"
    "  --rooms N             rooms to evaluate, 1 to 10000000 (default 1000)\n"
    "  --first-seed S        seed of the first room, 1 to 4294967295 (default 1)\n"
    "  --jobs N              builds at once, and rooms evaluated at once, 1 to 1024\n"
    "                        (default: the cores)\n"
    "  --time-limit SECONDS  time a strategy may take on one room, running or\n"
    "                        sleeping but not waiting for a CPU, 1 to 86400 (default\n"
    "                        1); it is also stopped past ten times that in\n"
    "                        wall-clock time\n"
    "  --memory-limit MIB    memory a room may use, 16 to 1048576 (default 64)\n"
    "  --max-moves N         move requests a strategy may make in one room,\n"
    "                        1 to 2147483647 (default 1000000)\n"
    "  --max-timeouts K      once K rooms of a submission timed out, in the rooms'\n"
    "                        order, run none of its later rooms: they count as\n"
    "                        not-run, scoring as rooms not ok, 1 to 10000000\n"
    "                        (default: no such budget)\n"
    "  --stderr-limit KIB    the standard error of a submission's rooms kept in its\n"
    "                        evaluation.log, in all, 0 to 1048576 (default 1024);\n"
    "                        each room's own is cut at 64 KiB\n"
    "  --copy-threshold PERCENT\n"
    "                        the share of a submission's source found in another's\n"
    "                        from which the two are flagged as copies, 1 to 100\n"
    "                        (default 50), as sim_c++ measures it\n"
    "  --build-time-limit SECONDS  CPU time each process of a build may take, 1 to\n"
    "                        86400 (default 60); a compile or link is also stopped\n"
    "                        past three times that in wall-clock time\n"
    "  --build-memory-limit MIB  memory each process of a build may use, 64 to\n"
    "                        1048576 (default 1024)\n"
    "  --build-file-limit MIB  size of each file a build writes, 1 to 1048576\n"
    "                        (default 64)\n"
    "  --publish FOLDER      also write the students' view of the leaderboard into\n"
    "                        FOLDER: ranks and figures, without copies, logs, seeds\n"
    "                        or walks\n"
    "  --practice            the rooms are practice rooms the students know: the view\n"
    "                        published holds their seeds and every replay page\n"
    "  --help                print this text\n"
    "\n"
    "Writes DIR/leaderboard.csv, DIR/leaderboard.html, DIR/grades.csv, a page for each\n"
    "student in DIR/students/ and, per submission, DIR/NAME/ with build.log, rooms.csv,\n"
    "summary.txt and replay.html; prints the leaderboard. A submission whose files and\n"
    "settings are unchanged since the last grading in DIR is not built nor evaluated again.\n"
    "\n"
    "Exit status: 0 every submission built and every room ok; 1 a result could not be\n"
    "written; 2 bad command line; 3 some submission did not build or some room not ok.\n";

// The entries write into `options`, so it must stay alive and in place for as long as the table is
// used.
std::vector<Option> gradeOptionTable(GradeOptions& options) {
    std::vector<Option> table = {textOption("--out", "a folder name", options.out),
                                 lastOption("--help", options.help),
                                 textOption("--publish", "a folder name", options.publish),
                                 flagOption("--practice", options.practice)};
    // A budget of no timed-out room would grade no room.
    const std::vector<Option> limits = limitOptions(options, 1);
    // Options documented in the usage but not named in this function, such as --rooms and --jobs,
    // come from this shared set.
    table.insert(table.end(), limits.begin(), limits.end());
    // The upper bounds of the build's time and memory are the shared maxTimeLimit and
    // maxMemoryLimit, and the file size borrows the memory's, so a change to either constant moves
    // these ranges as well.
    table.insert(table.end(),
                 {numberOption("--copy-threshold", 1, maxCopyThreshold, options.copyThreshold),
                  numberOption("--build-time-limit", 1, maxTimeLimit, options.buildTimeLimit),
                  numberOption("--build-memory-limit", minBuildMemory, maxMemoryLimit,
                               options.buildMemoryLimit),
                  numberOption("--build-file-limit", 1, maxMemoryLimit, options.buildFileLimit)});
    return table;
}

GradeOptions parseGradeOptions(std::span<const std::string_view> arguments, std::uint64_t cores) {
    GradeOptions options;
    // Set before reading, so that a --jobs on the command line replaces it; set afterwards, it
    // would overwrite the user's number.
    options.jobs = defaultJobs(cores);
    const std::vector<Option> table = gradeOptionTable(options);
    const CommandLineRead read = readCommandLine({program, table, &options.submissions}, arguments);
    // A reading error comes first, since the options may then be only partly filled. Help comes
    // next and skips the combined checks, or --help alone would be refused for want of --out.
    options.error = !read.error.empty() ? read.error
                    : options.help      ? ""
                                        : checkCombinations(options);
    return options;
}

BoxLimits buildLimits(const GradeOptions& options) {
    BoxLimits limits;
    limits.cpuSeconds = options.buildTimeLimit;
    // A process that sleeps or waits uses no CPU time, so the CPU limit alone would not end it. A
    // limit of 60 gives 180 seconds here; the largest accepted, 86400, gives 259200, far from
    // overflowing 64 bits.
    limits.wallSeconds = wallPerCpu * options.buildTimeLimit;
    limits.memoryMiB = options.buildMemoryLimit;
    limits.fileMiB = options.buildFileLimit;
    return limits;
}

}  // namespace vacuum::grade
