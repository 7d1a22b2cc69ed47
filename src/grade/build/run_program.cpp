/*
 * Starts a child process through posix_spawn, with its streams redirected by file actions that run
 * in the child in the order they were added, and turns a wait status into one number. startProgram
 * does not wait: the caller waits on the process id and hands the raw status to exitStatus.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "exit_status.h"

extern char** environ;

namespace vacuum::grade {

pid_t startProgram(const ProgramStart& start, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, start.output.c_str(),
                                     O_WRONLY | O_CREAT | (start.append ? O_APPEND : O_TRUNC),
                                     0666);
    if (start.errors.empty()) {
        // Must come after standard output is opened, since it copies that descriptor; the two
        // streams then share one file offset and do not overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, start.errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    if (!start.directory.empty()) {
        // Added last, so relative output and error paths are opened from the caller's folder.
        posix_spawn_file_actions_addchdir_np(&actions, start.directory.c_str());
    }
    std::vector<char*> argv;
    for (const std::string& argument : start.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The reason for a failure is the return value, not errno.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot run " + start.arguments[0] + ": " + std::strerror(failed);
        return -1;
    }
    return pid;
}

int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    // A status that is neither an exit nor a signal counts as 1.
    return WIFSIGNALED(waitStatus) ? exitBySignal(WTERMSIG(waitStatus)) : 1;
}

}  // namespace vacuum::grade
