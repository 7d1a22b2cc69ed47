/*
 * Builds many submissions in parallel child processes, taking each through compile, confine and
 * link. buildAll drives it: it starts compiles while there are free slots, waits for any child to
 * end, and uses that child's step to decide what the task does next. The steps pass their work on
 * through files in the task's objects folder, and all of them write to one log, from which
 * firstErrorLine picks the reason of a failure. A task keeps its slot from its compile until it is
 * linked or has failed.
 */
#include "build.h"

#include <sys/wait.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "confine.h"
#include "files.h"
#include "grade_build.h"
#include "run_program.h"

namespace {

// Appends each line of the list as one argument.
void appendLines(std::vector<std::string>& out, std::string_view list) {
    // Without a newline left, end is npos: substr then takes the whole rest and the prefix removed
    // is the whole list, which ends the loop. A line with spaces stays one argument, and empty
    // lines add none, so "-O2\n\n-g" gives two arguments.
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        const std::string_view line = list.substr(0, end);
        if (!line.empty()) {
            out.emplace_back(line);
        }
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
}

// A build's steps, in their order.
enum class Step { compile, confine, link };

std::string compiledObject(const BuildTask& task) {
    return task.objects + "/submission.o";
}

std::string confinedObject(const BuildTask& task) {
    return task.objects + "/confined.o";
}

// Plans the confinement of the task's compiled object, writes the names it
// renames, and returns objcopy's command; or returns nothing, with the
// refusal in `refusal`.
std::vector<std::string> confineCommand(const BuildTask& task, std::string& refusal) {
    // Reads the compiled object, so the compile must have succeeded before this is called.
    const ObjectPlan plan = planConfinement(compiledObject(task));
    if (!plan.refusal.empty()) {
        refusal = task.source + ": refused: " + plan.refusal;
        return {};
    }
    // One line per symbol, the old name and the new one with a space between, which is the form
    // objcopy reads for a list of renames.
    std::string names;
    for (const std::string& symbol : plan.renamed) {
        names += symbol + " " + confinedName(symbol) + "\n";
    }
    const std::string map = task.objects + "/confine.map";
    // writeTextFile's message doubles as the refusal, and an empty one means the file was written.
    // The map must be on disk before objcopy starts.
    refusal = writeTextFile(map, names);
    if (!refusal.empty()) {
        return {};
    }
    std::vector<std::string> command = {std::string(buildObjcopy)};
    const std::vector<std::string> arguments =
        confineArguments(compiledObject(task), map, confinedObject(task));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Adds a line of vacuum-grade's own to the end of a build's log.
void appendToLog(const std::string& log, const std::string& line) {
    // Reads the whole log and writes it back with the new line, so no child of this task may be
    // writing to it at that time. A log that cannot be read counts as empty.
    writeTextFile(log, readTextFile(log).value_or("") + line + "\n");
}

}  // namespace

std::vector<std::string> compileCommand(const BuildTask& task) {
    std::vector<std::string> command = {std::string(buildCompiler)};
    appendLines(command, buildCompileFlags);
    // "-I ." means the task's folder, because buildAll starts the command there; task.source is
    // relative to the same folder.
    command.insert(command.end(), {"-I", ".", "-I", std::string(buildIncludeDirectory), "-c",
                                   task.source, "-o", compiledObject(task)});
    return command;
}

std::vector<std::string> linkCommand(const BuildTask& task) {
    std::vector<std::string> command = {std::string(buildCompiler)};
    appendLines(command, buildCompileFlags);
    command.insert(command.end(), {"-o", task.program});
    // The evaluator's own code, then the libraries it needs, the C++ and C
    // libraries included, and only then the submission: the linker takes the
    // first definition it meets of a name shared across the program, so the
    // evaluator's code always gets its own and the libraries'.
    std::vector<std::string> inputs;
    appendLines(inputs, buildLinkInputs);
    const auto object = [](const std::string& input) { return input.ends_with(".o"); };
    std::copy_if(inputs.begin(), inputs.end(), std::back_inserter(command), object);
    // Within a group the linker goes over the archives again until no new undefined name can be
    // resolved. That lets the confined object, which comes last, still draw on libraries named
    // before it.
    command.emplace_back("-Wl,--start-group");
    std::remove_copy_if(inputs.begin(), inputs.end(), std::back_inserter(command), object);
    command.insert(command.end(), {"-lstdc++", "-lm", "-lc", confinedObject(task)});
    command.emplace_back("-Wl,--end-group");
    appendLines(command, buildLinkFlags);
    return command;
}

std::string buildSettings() {
    std::string settings = std::string(buildCompiler) + "\n" + std::string(buildObjcopy) + "\n" +
                           std::string(buildCompileFlags) + "\n" +
                           std::string(buildIncludeDirectory) + "\n" +
                           std::string(buildLinkInputs) + "\n" + std::string(buildLinkFlags) + "\n";
    return settings;
}

// Goes over the log up to four times, from the most telling kind of line to the least, so a weak
// match near the top never hides a strong one further down. The lines are views into log; only the
// one returned is copied.
std::string firstErrorLine(std::string_view log) {
    std::vector<std::string_view> lines;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        lines.push_back(log.substr(0, end));
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    }
    constexpr std::string_view ours = "vacuum-grade: ";
    // Searches from the end, so the latest of the added lines wins, even over compiler errors.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->starts_with(ours)) {
            return std::string(line->substr(ours.size()));
        }
    }
    for (const std::string_view line : lines) {
        if (line.find(": error:") != std::string_view::npos ||
            line.find(": Error:") != std::string_view::npos ||
            line.find("undefined reference") != std::string_view::npos) {
            return std::string(line);
        }
    }
    for (const std::string_view line : lines) {
        if (line.find("error") != std::string_view::npos) {
            return std::string(line);
        }
    }
    for (const std::string_view line : lines) {
        if (!line.empty()) {
            return std::string(line);
        }
    }
    return "the build failed and said nothing";
}

std::vector<BuildOutcome> buildAll(const std::vector<BuildTask>& tasks, std::uint64_t jobs,
                                   const BoxLimits& limits,
                                   const std::function<void(std::size_t)>& built,
                                   std::string& error) {
    std::vector<BuildOutcome> outcomes(tasks.size());
    struct Running {
        std::size_t task;
        Step step;
    };
    std::map<pid_t, Running> running;  // process id to its task and step
    const auto start = [&](std::size_t index, Step step, const std::vector<std::string>& command) {
        const BuildTask& task = tasks[index];
        // The compile starts the log afresh; the later steps add to it, so one log holds the whole
        // build.
        const bool append = step != Step::compile;
        // Only the confine step runs outside a box and without the limits: it runs objcopy on the
        // object, while the compile and the link go through startBoxed.
        const pid_t pid = step == Step::confine
                              ? startProgram({command, task.folder, task.log, "", append}, error)
                              : startBoxed({command, task.folder, task.log, append, limits}, error);
        if (pid >= 0) {
            running[pid] = {index, step};
        }
        return pid >= 0;
    };
    std::size_t next = 0;
    std::size_t done = 0;
    while (done < tasks.size()) {
        // The call to start comes last in the condition, so it happens only when a slot is free
        // and no error is set. If it fails, next stays where it is and the loop ends.
        while (error.empty() && next < tasks.size() && running.size() < jobs &&
               start(next, Step::compile, compileCommand(tasks[next]))) {
            ++next;
        }
        // Nothing is running and nothing more could be started, so waiting would have no child to
        // wait for; the remaining outcomes stay not built.
        if (running.empty()) {
            break;
        }
        int status = 0;
        // Takes whichever child ends first, including one that was not started here, which the
        // lookup below then passes over. Other code in the process should not wait for children of
        // its own meanwhile.
        const pid_t pid = ::waitpid(-1, &status, 0);
        const auto found = running.find(pid);
        if (found == running.end()) {
            continue;
        }
        // Copies the task and step out of the map, since the erase below destroys the entry.
        const auto [index, step] = found->second;
        running.erase(found);
        const BuildTask& task = tasks[index];
        BuildOutcome& outcome = outcomes[index];
        if (exitStatus(status) != 0) {
            outcome.firstError = firstErrorLine(readTextFile(task.log).value_or(""));
        } else if (step == Step::compile) {
            std::string refusal;
            const std::vector<std::string> command = confineCommand(task, refusal);
            if (command.empty()) {
                appendToLog(task.log, "vacuum-grade: " + refusal);
                outcome.firstError = refusal;
            } else if (start(index, Step::confine, command)) {
                continue;
            }
        } else if (step == Step::confine) {
            if (start(index, Step::link, linkCommand(task))) {
                continue;
            }
        } else {
            outcome.built = true;
        }
        // Reached once a task has ended, built or not; a task that moved on to its next step has
        // left through continue.
        built(++done);
    }
    return outcomes;
}
