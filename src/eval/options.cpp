/*
 * Turns the command line into an EvalOptions whose mode tells the caller what to run, or whose
 * error holds the refusal to print. A table of options bound to the result and to a few flags
 * drives the reading. What follows depends on how the reading ended: the two modes that work on
 * CSV files take the remaining arguments as file names, while an evaluation has its options
 * checked against each other. The first refusal of the reading ends the work, and a request for
 * help skips the later checks.
 */
#include "options.h"

#include <algorithm>

namespace vacuum::eval {

namespace {

constexpr std::string_view program = "vacuum-eval";

// Reads the CSV files that follow --summarize or --compare, at `at` among
// the arguments; no other option applies to them.
void readInputs(EvalOptions& options, std::span<const std::string_view> arguments, std::size_t at,
                std::span<const Option> table) {
    // Precondition: at is the position of --summarize or --compare itself, so the files start at
    // at + 1 and at is 0 when nothing came before it.
    const std::string mode(arguments[at]);
    // What came before it was read as options: the first is one.
    if (at != 0) {
        // The refusal names the first argument, whatever followed it: for --jobs 4 --summarize
        // a.csv it is --jobs that does not apply.
        options.error = refusal(program, std::string(arguments[0]) + " does not apply to " + mode);
        return;
    }
    for (const std::string_view file : arguments.subspan(at + 1)) {
        // Help among the files returns before the count of files is checked, so --compare --help
        // asks for the usage and is not refused for lacking two files.
        if (file == "--help") {
            options.help = true;
            return;
        }
        // Anything that starts with two dashes is taken for an option, never for a file; a file
        // with such a name has to be given with a path, as in ./--a.csv.
        if (file.starts_with("--")) {
            // The table serves here only to word the refusal. An option it holds, such as --csv
            // after --summarize, does not apply; the mode's own name again is a repeat; any other
            // name is unknown.
            const bool known = std::any_of(table.begin(), table.end(), [&](const Option& option) {
                return option.name == file;
            });
            options.error =
                !known         ? unknownOption(program, file, table)
                : file == mode ? refusal(program, mode + " is given twice")
                               : refusal(program, std::string(file) + " does not apply to " + mode);
            return;
        }
        options.inputs.emplace_back(file);
    }
    // The comparison reads inputs[0] and inputs[1] without looking at the size, so this check for
    // exactly two is what keeps those accesses in range.
    if (options.mode == Mode::summarize && options.inputs.empty()) {
        options.error = refusal(program, "--summarize needs at least one CSV file");
    } else if (options.mode == Mode::compare && options.inputs.size() != 2) {
        options.error = refusal(
            program, "--compare takes two CSV files, not " + std::to_string(options.inputs.size()));
    }
}

// Checks the options that only make sense together, once all are read, and
// sets what follows from them.
void checkCombinations(EvalOptions& options, const EvalFlags& flags) {
    if (flags.csv && flags.transcript) {
        options.error = refusal(program, "--csv and --transcript cannot be used together");
        return;
    }
    // Set only once the two flags are known not to be both given; with neither, the mode is the
    // summary.
    options.mode = flags.csv ? Mode::csv : flags.transcript ? Mode::transcript : Mode::summary;
    if (!options.name.empty() && options.replayFile.empty()) {
        options.error =
            refusal(program, "--name names the strategy on the replay page: it needs --replay");
        return;
    }
    if (!options.roomFile.empty()) {
        if (flags.seedGiven) {
            options.error =
                refusal(program, "--first-seed and --room-file cannot be used together");
        }
        // Without --rooms the count still holds its default, which would cut a longer file short,
        // so it is replaced by 0. An explicit --rooms 5 stays as the most rooms to take from the
        // file.
        if (!flags.roomsGiven) {
            options.rooms = 0;  // every room of the file
        }
        // Rooms of a file have no seeds, so the check of the seeds' range below is passed over.
        return;
    }
    // The count and the first seed can each be within their own range and still run past the last
    // seed together: 2 rooms from seed 4294967295 would need seed 4294967296.
    if (const std::string past = seedsPastTheLast(options.rooms, options.firstSeed);
        !past.empty()) {
        options.error = refusal(program, past);
    }
}

}  // namespace

// The ranges, defaults and option names are plain text here, not drawn from the option table, so a
// change to an option has to be made in both places.
const std::string_view evalUsage =
    "Usage: vacuum-eval [--rooms N] [--first-seed S | --room-file FILE] [--csv | --transcript]\n"
    "                   [--replay PAGE] [--time-limit SECONDS] [--max-moves N]\n"
    "                   [--memory-limit MIB] [--jobs N] [--strategy PROGRAM]\n"
    "                   [--max-timeouts K] [--stderr-limit KIB] [--name NAME]\n"
    "                   [--rooms-data FILE]\n"
    "       vacuum-eval --summarize CSV...\n"
    "       vacuum-eval --compare A.csv B.csv\n"
    "Runs this program's cleaning strategy (its room program, beside it) on N rooms,\n"
    "generated from the seeds S to S+N-1 or read from a room file, each room in a\n"
    "process of its own, and reports how it did. The room of seed 1 is the one vacuum\n"
    "draws.\n"
    "\n"
    "  --rooms N             rooms to evaluate, 1 to 10000000 (default 1000; with a room\n"
    "                        file, at most N of its rooms, by default all)\n"
    "  --first-seed S        seed of the first room, 1 to 4294967295 (default 1)\n"
    "  --room-file FILE      evaluate the rooms drawn in FILE, numbered from 1\n"
    "  --csv                 one line of figures per room instead of a summary\n"
    "  --transcript          each room's whole transcript, as vacuum prints it\n"
    "  --replay PAGE         also write PAGE, an HTML page that replays every room\n"
    "                        (the first 10000 rooms)\n"
    "  --rooms-data FILE     also write FILE, every room's outcome, detail, figures and\n"
    "                        walk for programs, one JSON object a line\n"
    "  --time-limit SECONDS  time the strategy may take on one room, running or\n"
    "                        sleeping but not waiting for a CPU, 1 to 86400 (default\n"
    "                        10); it is also stopped past ten times that in wall-clock\n"
    "                        time\n"
    "  --max-moves N         move requests the strategy may make in one room,\n"
    "                        1 to 2147483647 (default 1000000)\n"
    "  --memory-limit MIB    memory the strategy's process may take in one room,\n"
    "                        16 to 1048576 MiB (default 512)\n"
    "  --jobs N              rooms evaluated at once, 1 to 1024 (default: the cores)\n"
    "  --max-timeouts K      once K rooms timed out, counted in the rooms' order, run\n"
    "                        no more: every later room is not-run (0 runs none),\n"
    "                        0 to 10000000 (default: no such budget)\n"
    "  --stderr-limit KIB    the rooms' standard error passed on in all, past which it\n"
    "                        is cut, 0 to 1048576 KiB (default 1024); each room's own\n"
    "                        is cut at 64 KiB\n"
    "  --strategy PROGRAM    evaluate the strategy of PROGRAM, a room program\n"
    "                        (vacuum-room or vacuum-room-NAME, or one vacuum-grade built)\n"
    "  --name NAME           the strategy's name, which the replay page's title gives\n"
    "                        (with --replay)\n"
    "  --summarize CSV...    the summary of CSV files written by --csv, as one run over\n"
    "                        all their rooms would print it\n"
    "  --compare A.csv B.csv compare two strategies evaluated on the same rooms\n"
    "  --help                print this text\n"
    "\n"
    "CSV columns: seed (or room,line),garbageTotal,obstaclesTotal,garbageSweptUp,\n"
    "garbageMissed,obstaclesMissing,totalMoves,efficiency,score,garbageReachable,leastMoves,\n"
    "outcome (line is where a room file's room starts; efficiency is empty when the\n"
    "strategy made no move; the strategy's figures are empty when the outcome is not ok).\n"
    "Outcomes: ok, crashed, timed-out, move-limit, tampered, forbidden, memory-limit,\n"
    "not-run.\n"
    "\n"
    "Exit status: 0 every room ok; 1 output could not be written; 2 bad command line or\n"
    "input file; 3 some room not ok; 130 or 143 interrupted.\n";

std::vector<Option> evalOptionTable(EvalOptions& options, EvalFlags& flags) {
    // The entries refer to options and flags and the reading stores through them, so both objects
    // must outlive the returned table and stay where they are.
    std::vector<Option> table = limitOptions(options, 0, &flags.roomsGiven, &flags.seedGiven);
    table.insert(
        table.end(),
        {textOption("--room-file", "a file name", options.roomFile),
         textOption("--replay", "a file name", options.replayFile),
         textOption("--rooms-data", "a file name", options.roomsDataFile),
         textOption("--strategy", "a file name", options.strategy),
         textOption("--name", "a name", options.name), lastOption("--help", options.help),
         flagOption("--csv", flags.csv), flagOption("--transcript", flags.transcript),
         lastOption("--summarize", flags.summarize), lastOption("--compare", flags.compare)});
    return table;
}

EvalOptions parseOptions(std::span<const std::string_view> arguments, std::uint64_t cores) {
    EvalOptions options;
    // The default goes in before the arguments are read, so that a number given on the command
    // line replaces it.
    options.jobs = defaultJobs(cores);
    EvalFlags flags;
    const std::vector<Option> table = evalOptionTable(options, flags);
    const CommandLineRead read = readCommandLine({program, table}, arguments);
    // The order of these branches matters: a reading error wins over everything, then help wins
    // over the checks, so --csv --transcript --help prints the usage and does not refuse the pair.
    if (!read.error.empty()) {
        options.error = read.error;
    } else if (options.help) {
        // Only the usage is printed.
    } else if (flags.summarize || flags.compare) {
        options.mode = flags.summarize ? Mode::summarize : Mode::compare;
        // Reading stops just past the mode's option, so next - 1 is that option's own position:
        // for --summarize a.csv next is 1 and readInputs gets 0.
        readInputs(options, arguments, read.next - 1, table);
    } else {
        checkCombinations(options, flags);
    }
    return options;
}

}  // namespace vacuum::eval
