/*
 * Builds submissions in parallel boxed child processes, each through a compile, a check of the
 * object and a link. buildAll keeps a map from process id to task and step, and every child that
 * ends with status zero leads to the next step of its task, while another status ends that task
 * with a line taken from its log. The check leaves its verdict in its exit status, and the link
 * then uses the same object that the compile wrote. Each finished task also gets the time it took,
 * counted from the start of its compile.
 */
#include "build.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>

#include "files.h"
#include "grade_build.h"
#include "line_reader.h"
#include "run_program.h"

namespace vacuum::grade {

namespace {

// Appends each line of the list as one argument.
void appendLines(std::vector<std::string>& out, std::string_view list) {
    for (const std::string_view line : linesOf(list)) {
        if (!line.empty()) {
            out.emplace_back(line);
        }
    }
}

// A build's steps, in their order.
enum class Step { compile, check, link };

// The compile writes this path and both later steps read it, so the three commands must agree on
// it.
std::string compiledObject(const BuildTask& task) {
    return task.objects + "/submission.o";
}

}  // namespace

std::vector<std::string> compileCommand(const BuildTask& task) {
    std::vector<std::string> command = {std::string(buildCompiler)};
    appendLines(command, buildCompileFlags);
    command.insert(command.end(), {"-I", ".", "-I", std::string(buildIncludeDirectory), "-c",
                                   task.source, "-o", compiledObject(task)});
    return command;
}

// Names the source as well as the object. buildAll goes on to the link only when this command
// exits with zero.
std::vector<std::string> checkCommand(const BuildTask& task) {
    return {std::string(checkProgram), "--source", task.source, compiledObject(task)};
}

std::vector<std::string> linkCommand(const BuildTask& task) {
    std::vector<std::string> command = {std::string(buildCompiler)};
    appendLines(command, buildCompileFlags);
    command.insert(command.end(), {"-o", task.program});
    // The room side's objects, the submission's, then the frame's library:
    // a definition of the submission's that a room side object defines too
    // fails the link.
    std::vector<std::string> inputs;
    appendLines(inputs, buildLinkInputs);
    const auto object = [](const std::string& input) { return input.ends_with(".o"); };
    std::copy_if(inputs.begin(), inputs.end(), std::back_inserter(command), object);
    // Stands before the libraries because the linker takes from an archive only what is still
    // undefined when it gets there; the names this object needs must be known by then.
    command.push_back(compiledObject(task));
    std::remove_copy_if(inputs.begin(), inputs.end(), std::back_inserter(command), object);
    appendLines(command, buildLinkFlags);
    return command;
}

std::string buildSettings() {
    return std::string(buildCompiler) + "\n" + std::string(buildCompileFlags) + "\n" +
           std::string(buildIncludeDirectory) + "\n" + std::string(buildLinkInputs) + "\n" +
           std::string(buildLinkFlags) + "\n" + std::string(checkProgram) + "\n" +
           std::string(evaluatorProgram) + "\n";
}

std::string firstErrorLine(std::string_view log) {
    const std::vector<std::string_view> lines = linesOf(log);
    constexpr std::string_view ours = "vacuum-grade: ";
    // Runs backwards so that the last of the program's own lines is returned, without its prefix.
    // For a log that ends in "vacuum-grade: out of time" the result is "out of time".
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->starts_with(ours)) {
            return std::string(line->substr(ours.size()));
        }
    }
    // The whole log is searched for these definite forms before the looser "error" below gets its
    // turn, so an earlier line that merely mentions -Werror does not win over a real error after
    // it.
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

std::size_t countWarnings(std::string_view log) {
    std::size_t warnings = 0;
    for (const std::string_view line : linesOf(log)) {
        // Lines that begin with a space are left out, since compilers indent the source they
        // quote, and quoted code could contain the same words. "a.cpp:3:5: warning: unused
        // variable" adds one; a line adds at most one however often the words occur.
        warnings += !line.starts_with(' ') && line.find(": warning: ") != std::string_view::npos;
    }
    return warnings;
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
    // One entry per task, in the order of tasks. It is set only when the compile starts, so the
    // later steps of a task do not reset its clock.
    std::vector<std::chrono::steady_clock::time_point> started(tasks.size());
    const auto start = [&](std::size_t index, Step step, const std::vector<std::string>& command) {
        const BuildTask& task = tasks[index];
        if (step == Step::compile) {
            started[index] = std::chrono::steady_clock::now();
        }
        // Each step gets a box of its own with the same limits. Only the compile passes false for
        // appending, so the check and the link add to the log that the compile began.
        const pid_t pid =
            startBoxed({command, task.folder, task.log, step != Step::compile, limits}, error);
        if (pid >= 0) {
            running[pid] = {index, step};
        }
        return pid >= 0;
    };
    std::size_t next = 0;
    std::size_t done = 0;
    while (done < tasks.size()) {
        // Fills the free slots with new compiles. Once error is set no further task starts, but
        // the loop goes on until the children already running have been collected.
        while (error.empty() && next < tasks.size() && running.size() < jobs &&
               start(next, Step::compile, compileCommand(tasks[next]))) {
            ++next;
        }
        if (running.empty()) {
            break;
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        const auto found = running.find(pid);
        if (found == running.end()) {
            continue;
        }
        const auto [index, step] = found->second;
        running.erase(found);
        const BuildTask& task = tasks[index];
        BuildOutcome& outcome = outcomes[index];
        if (exitStatus(status) != 0) {
            outcome.firstError = firstErrorLine(readTextFile(task.log).value_or(""));
        } else if (step == Step::compile) {
            // If the next step starts, the task is not finished, and continue skips the timing and
            // the count below. If it cannot start, the task falls through and is counted as done
            // but not built.
            if (start(index, Step::check, checkCommand(task))) {
                continue;
            }
        } else if (step == Step::check) {
            if (start(index, Step::link, linkCommand(task))) {
                continue;
            }
        } else {
            outcome.built = true;
        }
        // Covers the whole way from the compile to the step that ended the task, for failed builds
        // too, including the short waits between steps until this loop collects a child that has
        // ended.
        outcome.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started[index])
                .count();
        // Passes the number of tasks finished so far, not the index of this one, as tasks may
        // finish in a different order from the list.
        built(++done);
    }
    return outcomes;
}

}  // namespace vacuum::grade
