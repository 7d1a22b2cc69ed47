#include "build.h"

#include <sys/wait.h>

#include <map>

#include "files.h"
#include "grade_build.h"
#include "run_program.h"

namespace {

// Appends each line of the list as one argument.
void appendLines(std::vector<std::string>& out, std::string_view list) {
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        const std::string_view line = list.substr(0, end);
        if (!line.empty()) {
            out.emplace_back(line);
        }
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
}

}  // namespace

std::vector<std::string> buildCommand(const BuildTask& task) {
    std::vector<std::string> command = {std::string(buildCompiler)};
    appendLines(command, buildCompileFlags);
    command.insert(command.end(), {"-I", ".", "-I", std::string(buildIncludeDirectory), task.source,
                                   "-o", task.program});
    appendLines(command, buildLinkInputs);
    appendLines(command, buildLinkFlags);
    return command;
}

std::string buildSettings() {
    std::string settings = std::string(buildCompiler) + "\n" + std::string(buildCompileFlags) +
                           "\n" + std::string(buildIncludeDirectory) + "\n" +
                           std::string(buildLinkInputs) + "\n" + std::string(buildLinkFlags) + "\n";
    return settings;
}

std::string firstErrorLine(std::string_view log) {
    std::vector<std::string_view> lines;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        lines.push_back(log.substr(0, end));
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    }
    for (const std::string_view line : lines) {
        if (line.find(": error:") != std::string_view::npos ||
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
                                   const std::function<void(std::size_t)>& built,
                                   std::string& error) {
    std::vector<BuildOutcome> outcomes(tasks.size());
    std::map<pid_t, std::size_t> running;  // process id to task
    std::size_t next = 0;
    std::size_t done = 0;
    while (done < tasks.size()) {
        while (error.empty() && next < tasks.size() && running.size() < jobs) {
            const BuildTask& task = tasks[next];
            const pid_t pid = startProgram({buildCommand(task), task.folder, task.log, ""}, error);
            if (pid < 0) {
                break;
            }
            running[pid] = next++;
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
        const std::size_t index = found->second;
        running.erase(found);
        BuildOutcome& outcome = outcomes[index];
        outcome.built = exitStatus(status) == 0;
        if (!outcome.built) {
            outcome.firstError = firstErrorLine(readTextFile(tasks[index].log).value_or(""));
        }
        built(++done);
    }
    return outcomes;
}
