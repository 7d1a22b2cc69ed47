#include "sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "room_order.h"

namespace vacuum {

namespace {

// The calls allowed whatever their arguments: memory, clocks and sleeping,
// reading, signal masks, handlers and returns, the process's own ids,
// randomness, waiting on its own futexes, closing, and ending; and what the
// C library's start asks for (the thread pointer, the thread's id and
// robust-futex list, restartable sequences).
constexpr int allowedCalls[] = {
    SCMP_SYS(brk),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(read),
    SCMP_SYS(readv),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(lseek),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(time),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(pause),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(sched_yield),
    SCMP_SYS(getrusage),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid),
    SCMP_SYS(getppid),
    SCMP_SYS(gettid),
    SCMP_SYS(getrandom),
    SCMP_SYS(futex),
    SCMP_SYS(arch_prctl),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(close),
    SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    // A new room closes the server's order and answer descriptors.
    SCMP_SYS(close_range),
};

// The descriptors that write and writev may write to: the room's standard
// output and error, its report, and the server's answers.
constexpr int writable[] = {STDOUT_FILENO, STDERR_FILENO, reportFd, answerFd};

bool addRules(scmp_filter_ctx filter) {
    for (const int call : allowedCalls) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0) {
            return false;
        }
    }
    for (const int call : {SCMP_SYS(write), SCMP_SYS(writev)}) {
        for (const int fd : writable) {
            if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                                 SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd))) != 0) {
                return false;
            }
        }
    }
    // Only to copy a descriptor: other commands could set where SIGIO goes.
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1,
                         SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(F_DUPFD_CLOEXEC))) != 0) {
        return false;
    }
    // Standard output asks whether it is a terminal.
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                         SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(TCGETS))) != 0) {
        return false;
    }
    // The C library's start asks for the program's own path, which a room
    // has no need of: there is none.
    if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOENT), SCMP_SYS(readlink), 0) != 0) {
        return false;
    }
    // The C library's start reads the stack's limit, and sets none.
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                         SCMP_A2(SCMP_CMP_EQ, 0)) != 0) {
        return false;
    }
    // A room dies with its worker, and cannot choose otherwise.
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 2,
                         SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(PR_SET_PDEATHSIG)),
                         SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(SIGKILL))) != 0) {
        return false;
    }
    // The evaluator's child hands the listener over on what becomes the
    // server's answer socket; no room holds a socket.
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(sendmsg), 1,
                         SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(answerFd))) != 0) {
        return false;
    }
    // Threads and processes are started by clone, which the watcher sees with
    // its flags; the C library tries clone3 first, whose flags it cannot see.
    return seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
}

// Compiles the rules into a program of classic BPF, through a memory file.
bool exportProgram(scmp_filter_ctx filter, std::vector<sock_filter>& program) {
    const int file = memfd_create("vacuum-filter", MFD_CLOEXEC);
    if (file < 0) {
        return false;
    }
    bool done = seccomp_export_bpf(filter, file) == 0;
    const off_t size = lseek(file, 0, SEEK_END);
    done = done && size > 0 && size % static_cast<off_t>(sizeof(sock_filter)) == 0;
    if (done) {
        program.resize(static_cast<std::size_t>(size) / sizeof(sock_filter));
        done = pread(file, program.data(), static_cast<std::size_t>(size), 0) == size;
    }
    close(file);
    return done;
}

}  // namespace

CallFilter::CallFilter() {
    // Any other call, of any calling convention, goes to the listener.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_NOTIFY);
    if (filter == nullptr) {
        error_ = "cannot make the system-call filter";
        return;
    }
    // A tree of the call numbers rather than a list: installed with no filter
    // before it, the kernel runs the filter against every call number once.
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2);
    if (seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_NOTIFY) != 0 ||
        !addRules(filter) || !exportProgram(filter, program_)) {
        error_ = "cannot build the system-call filter";
    }
    seccomp_release(filter);
}

int CallFilter::install() const {
    const sock_fprog filter{static_cast<unsigned short>(program_.size()),
                            const_cast<sock_filter*>(program_.data())};
    if (!error_.empty() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return -1;
    }
    return static_cast<int>(
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

bool handOver(int socket, int listener) {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof listener)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof listener);
    std::memcpy(CMSG_DATA(rights), &listener, sizeof listener);
    return sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

int takeOver(int socket) {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    while ((got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    const cmsghdr* rights = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (rights == nullptr || rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS ||
        rights->cmsg_len != CMSG_LEN(sizeof(int))) {
        return -1;
    }
    int listener = -1;
    std::memcpy(&listener, CMSG_DATA(rights), sizeof listener);
    return listener;
}

bool takeStoppedCall(int listener, StoppedCall& call) {
    seccomp_notif taken{};
    int done = 0;
    while ((done = ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &taken)) != 0 && errno == EINTR) {
        taken = seccomp_notif{};
    }
    if (done != 0) {
        return false;
    }
    call.id = taken.id;
    call.pid = static_cast<pid_t>(taken.pid);
    call.arch = taken.data.arch;
    call.number = taken.data.nr;
    std::copy(std::begin(taken.data.args), std::end(taken.data.args), std::begin(call.arguments));
    return true;
}

bool letRun(int listener, const StoppedCall& call) {
    seccomp_notif_resp answer{};
    answer.id = call.id;
    answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    return ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer) == 0;
}

void refuse(int listener, const StoppedCall& call, int error) {
    seccomp_notif_resp answer{};
    answer.id = call.id;
    answer.error = -error;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
}

namespace {

bool nativeCall(const StoppedCall& call, long number) {
    return call.arch == AUDIT_ARCH_X86_64 && call.number == number;
}

// An argument as the kernel reads a pid_t or an int: its low 32 bits.
int asInt(std::uint64_t argument) {
    return static_cast<int>(static_cast<std::uint32_t>(argument));
}

}  // namespace

bool execsTheRoomProgram(const StoppedCall& call) {
    return nativeCall(call, SYS_execveat) && asInt(call.arguments[0]) == programFd &&
           asInt(call.arguments[4]) == AT_EMPTY_PATH;
}

bool startsARoom(const StoppedCall& call) {
    return nativeCall(call, SYS_clone) && call.arguments[0] == roomCloneFlags;
}

bool signalsItself(const StoppedCall& call) {
    if (nativeCall(call, SYS_kill) || nativeCall(call, SYS_tkill)) {
        return asInt(call.arguments[0]) == call.pid;
    }
    return nativeCall(call, SYS_tgkill) && asInt(call.arguments[0]) == call.pid &&
           asInt(call.arguments[1]) == call.pid;
}

namespace {

// The calls of a kind, by name, and what a room may not do that they ask for.
struct CallKind {
    std::string_view names;  // separated by spaces
    std::string_view said;
};

constexpr CallKind callKinds[] = {
    {"clone clone3 fork vfork", "a room may not start a process"},
    {"execve execveat", "a room may not run a program"},
    {"open openat openat2 creat open_by_handle_at name_to_handle_at access faccessat faccessat2 "
     "stat lstat statx statfs readlinkat getdents getdents64 chdir fchdir getcwd mkdir mkdirat "
     "rmdir unlink unlinkat rename renameat renameat2 link linkat symlink symlinkat chmod fchmod "
     "fchmodat chown fchown lchown fchownat truncate ftruncate mknod mknodat memfd_create "
     "inotify_init inotify_init1 fanotify_init",
     "a room may not use files"},
    {"socket socketpair connect bind listen accept accept4 sendto recvfrom sendmsg recvmsg "
     "sendmmsg recvmmsg getsockopt setsockopt getsockname getpeername shutdown",
     "a room may not use the network"},
    {"kill tkill tgkill rt_sigqueueinfo rt_tgsigqueueinfo pidfd_send_signal",
     "a room may send signals only to itself"},
};

bool named(std::string_view names, std::string_view name) {
    while (!names.empty()) {
        const std::size_t space = std::min(names.find(' '), names.size());
        if (names.substr(0, space) == name) {
            return true;
        }
        names.remove_prefix(std::min(space + 1, names.size()));
    }
    return false;
}

// The call's name in its calling convention, and which convention when it
// is not the native one.
std::string callName(const StoppedCall& call) {
    constexpr std::uint32_t x32Bit = 0x40000000;
    const bool x32 =
        call.arch == AUDIT_ARCH_X86_64 && (static_cast<std::uint32_t>(call.number) & x32Bit) != 0;
    const std::uint32_t arch = x32 ? SCMP_ARCH_X32 : call.arch;
    const bool known = arch == SCMP_ARCH_X86_64 || arch == SCMP_ARCH_X32 || arch == SCMP_ARCH_X86;
    char* resolved = known ? seccomp_syscall_resolve_num_arch(arch, call.number) : nullptr;
    std::string name =
        resolved != nullptr
            ? std::string(resolved)
            : "number " + std::to_string(x32 ? static_cast<std::uint32_t>(call.number) & ~x32Bit
                                             : static_cast<std::uint32_t>(call.number));
    std::free(resolved);
    if (x32) {
        name += " (x32)";
    } else if (call.arch != AUDIT_ARCH_X86_64) {
        name += " (32-bit)";
    }
    return name;
}

}  // namespace

std::string forbiddenCallText(const StoppedCall& call) {
    const std::string name = callName(call);
    const std::string_view bare = std::string_view(name).substr(0, name.find(' '));
    std::string text = "forbidden system call " + name;
    // Threads are started by clone, with the flag that makes the new task
    // share the process.
    if (bare == "clone" && (call.arguments[0] & CLONE_THREAD) != 0) {
        return text + ": a room may not start a thread";
    }
    for (const CallKind& kind : callKinds) {
        if (named(kind.names, bare)) {
            return text + ": " + std::string(kind.said);
        }
    }
    return text;
}

bool limitMemory(std::uint64_t memoryMiB) {
    const rlimit noCore{0, 0};
    const rlim_t bytes = static_cast<rlim_t>(memoryMiB) << 20;
    const rlimit files{bytes / 4, bytes / 4};
    const rlimit memory{bytes, bytes};
    return setrlimit(RLIMIT_CORE, &noCore) == 0 && setrlimit(RLIMIT_FSIZE, &files) == 0 &&
           setrlimit(RLIMIT_AS, &memory) == 0;
}

}  // namespace vacuum
