#include "sandbox.h"

#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Stands for the room's pid in the program until a room's process puts its
// own there: no pid is this large.
constexpr std::uint32_t pidPlaceholder = 0x7fff'fffe;

// The calls allowed whatever their arguments: memory, clocks and sleeping,
// reading, signal masks and returns, the process's own ids, randomness,
// waiting on its own futexes, and ending.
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
    SCMP_SYS(sched_yield),
    SCMP_SYS(getrusage),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid),
    SCMP_SYS(getppid),
    SCMP_SYS(gettid),
    SCMP_SYS(getrandom),
    SCMP_SYS(futex),
    SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

// The descriptors that write and writev may write to.
constexpr int writable[] = {STDOUT_FILENO, STDERR_FILENO, handOverFd};

// The si_code of a SIGSYS that the filter raises (Linux's SYS_SECCOMP).
constexpr int byFilter = 1;

volatile int* forbiddenSlot = nullptr;

// Runs on a call the filter stops: notes the call and ends the process, with
// no other call than the end. A strategy cannot put a handler of its own in
// its place: the filter stops any change of SIGSYS's action.
void noteForbidden(int, siginfo_t* info, void*) {
    *forbiddenSlot = info->si_code == byFilter ? info->si_syscall : -1;
    syscall(SYS_exit_group, forbiddenStatus);
}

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
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtimes check whether memory is readable by writing it
    // into a pipe of their own.
    for (const int call : {SCMP_SYS(pipe2), SCMP_SYS(close)}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0) {
            return false;
        }
    }
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1,
                         SCMP_A0(SCMP_CMP_GT, static_cast<scmp_datum_t>(handedOverFd))) != 0) {
        return false;
    }
#endif
    // Standard output asks whether it is a terminal.
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                         SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(TCGETS))) != 0) {
        return false;
    }
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigaction), 1,
                         SCMP_A0(SCMP_CMP_NE, static_cast<scmp_datum_t>(SIGSYS))) != 0) {
        return false;
    }
    // Signals only to itself: abort and raise send them so.
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                             SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(pidPlaceholder))) !=
            0) {
            return false;
        }
    }
    return true;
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
    if (!addRules(filter) || !exportProgram(filter, program_)) {
        error_ = "cannot build the system-call filter";
    }
    seccomp_release(filter);
    for (std::size_t i = 0; i < program_.size(); ++i) {
        if (program_[i].code == (BPF_JMP | BPF_JEQ | BPF_K) && program_[i].k == pidPlaceholder) {
            pidAt_.push_back(i);
        }
    }
    if (error_.empty() && pidAt_.empty()) {
        error_ = "the system-call filter has no place for the room's pid";
    }
}

bool CallFilter::install(volatile int& forbiddenCall) {
    const auto pid = static_cast<std::uint32_t>(getpid());
    for (const std::size_t i : pidAt_) {
        program_[i].k = pid;
    }
    forbiddenSlot = &forbiddenCall;
    struct sigaction onForbidden {};
    onForbidden.sa_sigaction = noteForbidden;
    onForbidden.sa_flags = SA_SIGINFO;
    sigfillset(&onForbidden.sa_mask);
    const sock_fprog filter{static_cast<unsigned short>(program_.size()), program_.data()};
    return error_.empty() && sigaction(SIGSYS, &onForbidden, nullptr) == 0 &&
           prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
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
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) {
        return false;
    }
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its own use,
    // so that a limit on it cannot hold there.
    static_cast<void>(memoryMiB);
    return true;
#else
    const rlim_t bytes = static_cast<rlim_t>(memoryMiB) << 20;
    const rlimit memory{bytes, bytes};
    return setrlimit(RLIMIT_AS, &memory) == 0;
#endif
}
