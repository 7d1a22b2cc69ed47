#include "sandbox.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "room_order.h"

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
    // The server's own, which each room's filter takes away again: closing
    // the order and answer pipes, adding the room's filter.
    SCMP_SYS(close_range),
    SCMP_SYS(seccomp),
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
    // Signals: the room's filter lets them go only to the room itself.
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0) {
            return false;
        }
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
    // A room dies with its worker.
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                         SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(PR_SET_PDEATHSIG))) != 0) {
        return false;
    }
    // The server starts each room as a child of the worker, as the C
    // library's fork would: its thread id set where the C library keeps it.
    constexpr scmp_datum_t roomClone =
        CLONE_PARENT | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | SIGCHLD;
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                         SCMP_A0(SCMP_CMP_EQ, roomClone)) != 0) {
        return false;
    }
    // The one exec: the room program, from the descriptor that holds it.
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(execveat), 2,
                            SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(programFd)),
                            SCMP_A4(SCMP_CMP_EQ, static_cast<scmp_datum_t>(AT_EMPTY_PATH))) == 0;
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
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
    if (filter == nullptr) {
        error_ = "cannot make the system-call filter";
        return;
    }
    // A tree of the call numbers rather than a list: installed with no filter
    // before it, the kernel runs the filter against every call number once.
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2);
    if (!addRules(filter) || !exportProgram(filter, program_)) {
        error_ = "cannot build the system-call filter";
    }
    seccomp_release(filter);
}

bool CallFilter::install() const {
    const sock_fprog filter{static_cast<unsigned short>(program_.size()),
                            const_cast<sock_filter*>(program_.data())};
    return error_.empty() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

std::string systemCallName(int number) {
    char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, number);
    if (name == nullptr) {
        return "number " + std::to_string(number);
    }
    std::string named = name;
    std::free(name);
    return named;
}

bool limitMemory(std::uint64_t memoryMiB) {
    const rlimit noCore{0, 0};
    const rlim_t bytes = static_cast<rlim_t>(memoryMiB) << 20;
    const rlimit files{bytes / 4, bytes / 4};
    const rlimit memory{bytes, bytes};
    return setrlimit(RLIMIT_CORE, &noCore) == 0 && setrlimit(RLIMIT_FSIZE, &files) == 0 &&
           setrlimit(RLIMIT_AS, &memory) == 0;
}
