#include "build_box.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "file_copy.h"
#include "grade_build.h"

namespace vacuum::grade {

namespace fs = std::filesystem;

namespace {

// The toolchain's folders, shown read-only where they exist.
constexpr std::string_view toolchainFolders[] = {"/usr/bin", "/usr/lib", "/usr/lib64",
                                                 "/usr/libexec", "/usr/include"};
// The top-level links (or, on systems that have not merged /usr, folders)
// into the toolchain.
constexpr std::string_view topLinks[] = {"/bin", "/lib", "/lib64"};
// The environment's variables a step keeps: the locale's, so that the tools
// write the characters of the grader's terminal (their messages stay in
// English: the translations lie in /usr/share, which a step does not see).
constexpr std::string_view keptVariables[] = {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"};
// The devices a step sees: no pseudo-terminal (a new one's master would
// wait for ever on a reader), and /dev/tty, which fails at once in a session
// with no terminal.
constexpr std::string_view devices[] = {"/dev/null",   "/dev/zero",    "/dev/full",
                                        "/dev/random", "/dev/urandom", "/dev/tty"};
// What a header on an include path may be called.
constexpr std::string_view headerEndings[] = {".h", ".hh", ".hpp", ".hxx"};

// The watcher's exit statuses, one per way a step ends.
constexpr int doneStatus = 0;
constexpr int failedStatus = 1;
constexpr int cpuTimeStatus = 10;
constexpr int wallTimeStatus = 11;
constexpr int memoryStatus = 12;
constexpr int fileSizeStatus = 13;

// The end of a step's output kept past the log's limit, where the tools say
// why they stopped.
constexpr std::size_t keptEnd = 4096;

constexpr std::uint64_t mebibyte = 1024 * 1024;

// How long a step stopped at its wall time has to end.
constexpr double stoppingSeconds = 5;

// Returns how a step ended, from its watcher's exit status.
BoxEnd endOf(int status) {
    switch (status) {
        case doneStatus: return BoxEnd::done;
        case cpuTimeStatus: return BoxEnd::cpuTime;
        case wallTimeStatus: return BoxEnd::wallTime;
        case memoryStatus: return BoxEnd::memory;
        case fileSizeStatus: return BoxEnd::fileSize;
        default: return BoxEnd::failed;
    }
}

// Tells whether the path is the folder or lies inside it.
// Returns whether this process may make a user namespace, as bwrap makes
// one for a box: asked once, of a child that tries.
bool userNamespaces() {
    static const bool may = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return may;
}

bool inside(const fs::path& path, const fs::path& folder) {
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

bool isToolchain(const fs::path& path) {
    return std::any_of(std::begin(toolchainFolders), std::end(toolchainFolders),
                       [&](std::string_view folder) { return inside(path, folder); });
}

// The program a step runs, as a path that resolves inside its box (the
// links that lead to a compiler, such as /etc/alternatives, do not).
std::string programPath(const std::string& program) {
    std::error_code error;
    const fs::path real = fs::canonical(program, error);
    return error ? program : real.string();
}

// One folder or file shown to a step.
struct Shown {
    fs::path path;
    bool writable = false;
};

// What a step's command names: the files and folders its box shows.
std::vector<Shown> namedPaths(const BoxedStep& step) {
    std::vector<Shown> shown;
    std::error_code error;
    const fs::path here = step.directory;
    const auto absolute = [&](std::string_view path) {
        return (fs::path(path).is_absolute() ? fs::path(path) : here / path).lexically_normal();
    };
    const auto show = [&](const fs::path& path, bool writable) {
        if (!writable && isToolchain(path)) {
            return;
        }
        shown.push_back({path, writable});
    };
    const auto showHeaders = [&](std::string_view folder) {
        if (!fs::path(folder).is_absolute()) {
            return;  // inside the folder the step runs in, which is shown
        }
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file(error) &&
                std::any_of(std::begin(headerEndings), std::end(headerEndings),
                            [&](std::string_view ending) { return name.ends_with(ending); })) {
                show(fs::path(folder).lexically_normal() / name, false);
            }
        }
    };
    const std::string program = programPath(step.command.front());
    if (!isToolchain(program)) {
        // A compiler needs its own prefix; another program (the object
        // check) is shown alone.
        show(program == programPath(std::string(buildCompiler))
                 ? fs::path(program).parent_path().parent_path()
                 : fs::path(program),
             false);
    }
    constexpr std::string_view includeOptions[] = {"-I", "-isystem", "-iquote", "-idirafter"};
    for (std::size_t i = 1; i < step.command.size(); ++i) {
        const std::string_view argument = step.command[i];
        const bool last = i + 1 == step.command.size();
        if (argument == "-o" && !last) {
            show(absolute(step.command[++i]).parent_path(), true);
            continue;
        }
        if (argument == "-L" && !last) {
            show(absolute(step.command[++i]), false);
            continue;
        }
        if (argument.starts_with("-L") && argument.size() > 2) {
            show(absolute(argument.substr(2)), false);
            continue;
        }
        bool included = false;
        for (const std::string_view option : includeOptions) {
            if (argument == option && !last) {
                showHeaders(step.command[++i]);
                included = true;
            } else if (argument.starts_with(option) && argument.size() > option.size() &&
                       argument[option.size()] == '/') {
                showHeaders(argument.substr(option.size()));
                included = true;
            }
            if (included) {
                break;
            }
        }
        if (!included && argument.starts_with("/") && fs::is_regular_file(argument, error)) {
            show(fs::path(argument).lexically_normal(), false);
        }
    }
    return shown;
}

// The files the step writes by -o, as absolute paths.
std::vector<std::string> outputs(const BoxedStep& step) {
    std::vector<std::string> files;
    for (std::size_t i = 1; i + 1 < step.command.size(); ++i) {
        if (step.command[i] == "-o") {
            const fs::path path = step.command[i + 1];
            files.push_back((path.is_absolute() ? path : fs::path(step.directory) / path).string());
        }
    }
    return files;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool says(const std::string& output, std::initializer_list<std::string_view> words) {
    const std::string text = lower(output);
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
        return text.find(lower(word)) != std::string::npos;
    });
}

// A step's output as kept: its start up to the log's limit, and its end.
class Kept {
public:
    explicit Kept(std::size_t limit) : limit_(limit) {}

    void add(std::string_view bytes) {
        total_ += bytes.size();
        const std::size_t room = limit_ - std::min(limit_, start_.size());
        start_.append(bytes.substr(0, room));
        bytes.remove_prefix(std::min(room, bytes.size()));
        end_.append(bytes);
        if (end_.size() > keptEnd) {
            end_.erase(0, end_.size() - keptEnd);
        }
    }

    // The text the log takes, with a line where bytes are left out.
    std::string text() const {
        const std::size_t left = total_ - start_.size() - end_.size();
        if (left == 0) {
            return start_ + end_;
        }
        return start_ + (start_.ends_with("\n") ? "" : "\n") + "[... " + std::to_string(left) +
               " bytes of output left out ...]\n" + end_;
    }

private:
    std::size_t limit_;
    std::size_t total_ = 0;
    std::string start_;
    std::string end_;
};

double secondsOf(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

void setLimit(int resource, std::uint64_t soft, std::uint64_t hard) {
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    ::setrlimit(resource, &limit);
}

// In the box's own process: sets the limits and the descriptors, then runs
// bwrap. Never returns.
[[noreturn]] void execBox(const BoxLimits& limits, int output, char* const* argv) {
    setLimit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1);
    setLimit(RLIMIT_AS, limits.memoryMiB * mebibyte, limits.memoryMiB * mebibyte);
    setLimit(RLIMIT_FSIZE, limits.fileMiB * mebibyte, limits.fileMiB * mebibyte);
    setLimit(RLIMIT_CORE, 0, 0);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(output, STDERR_FILENO) < 0) {
        ::_exit(127);
    }
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv);
    const std::string said = "cannot run " + std::string(argv[0]) + ": " + std::strerror(errno);
    writeAll(STDERR_FILENO, said + "\n");
    ::_exit(127);
}

// In the watcher: runs the box, takes its output, and returns the status
// that tells how the step ended, the log written.
int watch(const BoxedStep& step, char* const* argv) {
    const auto cannotStart = [&]() {
        const std::string said =
            std::string("vacuum-grade: cannot start the build: ") + std::strerror(errno) + "\n";
        const int log =
            ::open(step.log.c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | (step.append ? O_APPEND : O_TRUNC), 0666);
        writeAll(log, said);
        ::close(log);
        return failedStatus;
    };
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return cannotStart();
    }
    const double deadline = now() + static_cast<double>(step.limits.wallSeconds);
    const pid_t box = ::fork();
    if (box < 0) {
        return cannotStart();
    }
    if (box == 0) {
        execBox(step.limits, pipe[1], argv);
    }
    ::close(pipe[1]);
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, box, 0));
    Kept kept(step.limits.logBytes);
    bool open = true;
    bool exited = false;
    bool timedOut = false;
    char buffer[65536];
    while (open || !exited) {
        double left = deadline - now();
        if (!timedOut && left <= 0) {
            ::kill(box, SIGKILL);  // its processes go with it: it kills them as it dies
            timedOut = true;
        }
        if (timedOut) {
            // Its output is read for a few seconds more, as its processes end.
            left += stoppingSeconds;
            if (left <= 0) {
                break;
            }
        }
        // Without a descriptor for the box's end, it is looked at every 50 ms.
        int waitMs = static_cast<int>(std::min(left * 1000 + 1, 60000.0));
        if (ended < 0 && !exited) {
            waitMs = std::min(waitMs, 50);
        }
        pollfd watched[2] = {{open ? pipe[0] : -1, POLLIN, 0}, {exited ? -1 : ended, POLLIN, 0}};
        if (::poll(watched, 2, waitMs) < 0 && errno != EINTR) {
            break;
        }
        if (open && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
            if (got > 0) {
                kept.add(std::string_view(buffer, static_cast<std::size_t>(got)));
            } else if (got == 0 || errno != EINTR) {
                open = false;
            }
        }
        if (!exited && (ended < 0 || (watched[1].revents & POLLIN) != 0)) {
            siginfo_t info{};
            exited =
                ::waitid(P_PID, static_cast<id_t>(box), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == box;
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(box, &status, 0, &usage);
    const double cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    const std::string output = kept.text();

    int end = failedStatus;
    bool tooLarge = false;
    for (const std::string& file : outputs(step)) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        tooLarge = tooLarge || (!error && size >= step.limits.fileMiB * mebibyte);
    }
    if (timedOut) {
        end = wallTimeStatus;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        end = doneStatus;
    } else if (cpu >= 0.95 * static_cast<double>(step.limits.cpuSeconds) ||
               says(output, {"CPU time limit exceeded"})) {
        end = cpuTimeStatus;
    } else if (tooLarge || says(output, {"File size limit exceeded", "File too large"})) {
        end = fileSizeStatus;
    } else if (says(output,
                    {"out of memory", "memory exhausted", "Cannot allocate memory", "bad_alloc"})) {
        end = memoryStatus;
    }
    if (end != doneStatus) {
        for (const std::string& file : outputs(step)) {
            std::error_code error;
            fs::remove(file, error);
        }
    }

    const int log =
        ::open(step.log.c_str(),
               O_WRONLY | O_CREAT | O_CLOEXEC | (step.append ? O_APPEND : O_TRUNC), 0666);
    if (log >= 0) {
        writeAll(log, output);
        const std::string limit = limitPassed(endOf(end), step.limits, step.what);
        if (!limit.empty()) {
            writeAll(log, (output.empty() || output.ends_with("\n") ? "" : "\n") +
                              std::string("vacuum-grade: ") + limit + "\n");
        }
        ::close(log);
    }
    return end;
}

}  // namespace

std::string limitsRecord(const BoxLimits& limits) {
    return "build-limits " + std::to_string(limits.cpuSeconds) + " " +
           std::to_string(limits.wallSeconds) + " " + std::to_string(limits.memoryMiB) + " " +
           std::to_string(limits.fileMiB) + " " + std::to_string(limits.logBytes) + "\n";
}

std::vector<std::string> boxArguments(const BoxedStep& step) {
    // A box of its own user namespace, which may make none, wherever this
    // process may make one. Root in a chroot may not, but needs none to make
    // the others: there the box leaves it out and drops root's capabilities.
    std::vector<std::string> arguments =
        userNamespaces() || ::geteuid() != 0
            ? std::vector<std::string>{"--unshare-all", "--unshare-user", "--disable-userns"}
            : std::vector<std::string>{"--unshare-ipc", "--unshare-pid", "--unshare-net",
                                       "--unshare-uts", "--unshare-cgroup-try"};
    arguments.insert(arguments.end(),
                     {"--cap-drop", "ALL", "--new-session", "--die-with-parent", "--as-pid-1",
                      "--clearenv", "--setenv", "PATH", "/usr/bin:/bin"});
    for (const std::string_view name : keptVariables) {
        if (const char* value = std::getenv(std::string(name).c_str()); value != nullptr) {
            arguments.insert(arguments.end(), {"--setenv", std::string(name), value});
        }
    }
    std::error_code error;
    for (const std::string_view folder : toolchainFolders) {
        if (fs::is_directory(folder, error)) {
            arguments.insert(arguments.end(),
                             {"--ro-bind", std::string(folder), std::string(folder)});
        }
    }
    for (const std::string_view link : topLinks) {
        if (fs::is_symlink(link, error)) {
            arguments.insert(arguments.end(), {"--symlink", fs::read_symlink(link, error).string(),
                                               std::string(link)});
        } else if (fs::is_directory(link, error)) {
            arguments.insert(arguments.end(), {"--ro-bind", std::string(link), std::string(link)});
        }
    }
    for (const std::string_view device : devices) {
        if (fs::exists(device, error)) {
            arguments.insert(arguments.end(),
                             {"--dev-bind", std::string(device), std::string(device)});
        }
    }
    arguments.insert(arguments.end(),
                     {"--size", std::to_string(step.limits.fileMiB * mebibyte), "--tmpfs", "/tmp"});
    std::vector<Shown> shown = namedPaths(step);
    if (!step.directory.empty()) {
        shown.push_back({fs::path(step.directory).lexically_normal(), false});
    }
    // A folder before what lies inside it, so that a file shown read-only
    // inside a writable folder stays read-only; the writable first at equal depth.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        const auto depth = [](const fs::path& path) {
            return std::distance(path.begin(), path.end());
        };
        return depth(a.path) != depth(b.path) ? depth(a.path) < depth(b.path)
                                              : a.writable && !b.writable;
    });
    for (const Shown& item : shown) {
        arguments.insert(arguments.end(), {item.writable ? "--bind" : "--ro-bind",
                                           item.path.string(), item.path.string()});
    }
    arguments.insert(arguments.end(),
                     {"--chdir", step.directory.empty() ? std::string("/") : step.directory});
    return arguments;
}

std::string boxUnavailable(std::string_view bwrap) {
    const std::string program(bwrap.empty() ? buildBwrap : bwrap);
    const std::string refused = "cannot confine the builds: ";
    if (program.empty()) {
        return refused +
               "bwrap was not found when the project was configured; install Debian's bubblewrap "
               "and configure again";
    }
    if (::access(program.c_str(), X_OK) != 0) {
        return refused + "bwrap not found (" + program + "); install Debian's bubblewrap";
    }
    // A box like a build's, running the build's compiler.
    BoxedStep probe;
    probe.command = {std::string(buildCompiler), "--version"};
    std::vector<std::string> arguments = boxArguments(probe);
    arguments.insert(arguments.begin(), program);
    arguments.emplace_back("--");
    arguments.push_back(programPath(probe.command.front()));
    arguments.emplace_back("--version");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return refused + std::strerror(errno);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        execBox(probe.limits, pipe[1], argv.data());
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        const std::string line = said.substr(0, said.find('\n'));
        return refused + program + " cannot start a box here" + (line.empty() ? "" : ": " + line);
    }
    return "";
}

pid_t startBoxed(const BoxedStep& step, std::string& error) {
    std::vector<std::string> arguments = boxArguments(step);
    arguments.insert(arguments.begin(), std::string(buildBwrap));
    arguments.emplace_back("--");
    arguments.push_back(programPath(step.command.front()));
    arguments.insert(arguments.end(), step.command.begin() + 1, step.command.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot run a build: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // The watcher ends with vacuum-grade, and the box with the watcher.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(failedStatus);
        }
        ::_exit(watch(step, argv.data()));
    }
    return pid;
}

BoxEnd boxEnd(int waitStatus) {
    return WIFEXITED(waitStatus) ? endOf(WEXITSTATUS(waitStatus)) : BoxEnd::failed;
}

std::string limitPassed(BoxEnd end, const BoxLimits& limits, std::string_view what) {
    const std::string passed = std::string(what) + " passed its ";
    switch (end) {
        case BoxEnd::cpuTime: return passed + std::to_string(limits.cpuSeconds) + " s of CPU time";
        case BoxEnd::wallTime:
            return passed + std::to_string(limits.wallSeconds) + " s of wall time";
        case BoxEnd::memory: return passed + std::to_string(limits.memoryMiB) + " MiB of memory";
        case BoxEnd::fileSize: return passed + std::to_string(limits.fileMiB) + " MiB of file size";
        case BoxEnd::done:
        case BoxEnd::failed: break;
    }
    return "";
}

BoxEnd runBoxed(const BoxedStep& step, std::string& error) {
    const pid_t pid = startBoxed(step, error);
    if (pid < 0) {
        return BoxEnd::failed;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return boxEnd(status);
}

}  // namespace vacuum::grade
