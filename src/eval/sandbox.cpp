#include "sandbox.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// A key of 128 bits, drawn by each worker, that must stand in two arguments
// of clone that a plain fork leaves unused: the filter lets a process start
// another only so, and a room's process forgets the key before anything of
// the strategy runs. Until a worker draws it, the program holds these
// placeholders in its place, each half of each argument compared on its own.
constexpr std::uint64_t keyPlaceholders[2] = {0x7fff'fff1'7fff'fff2, 0x7fff'fff3'7fff'fff4};
std::uint64_t startingKey[2] = {0, 0};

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
    // The worker waits for its rooms, reuses the transcript's file and
    // arranges a room's descriptors; a room's process, with no other process
    // to wait for and no descriptor but its own, gains nothing by them. It
    // adds a filter of its own, which can only stop more.
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(pidfd_open),
    SCMP_SYS(wait4),
    SCMP_SYS(waitid),
    SCMP_SYS(pread64),
    SCMP_SYS(ftruncate),
    SCMP_SYS(dup2),
    SCMP_SYS(dup3),
    SCMP_SYS(close),
    SCMP_SYS(close_range),
    SCMP_SYS(seccomp),
    SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

// The descriptors that write and writev may write to.
constexpr int alwaysWritable[] = {STDOUT_FILENO, STDERR_FILENO, handOverFd};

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

bool addRules(scmp_filter_ctx filter, const std::vector<int>& writable) {
    for (const int call : allowedCalls) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0) {
            return false;
        }
    }
    std::vector<int> fds(std::begin(alwaysWritable), std::end(alwaysWritable));
    fds.insert(fds.end(), writable.begin(), writable.end());
    for (const int call : {SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(sendto)}) {
        for (const int fd : fds) {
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
    // Signals: only to itself, which the filter of each room's process adds;
    // abort and raise send them so.
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill)}) {
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) != 0) {
            return false;
        }
    }
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
                         SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(PR_SET_PDEATHSIG))) != 0) {
        return false;
    }
    // A new process, only with the key (see startConfined).
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 3,
                            SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(SIGCHLD)),
                            SCMP_A2(SCMP_CMP_EQ, keyPlaceholders[0]),
                            SCMP_A4(SCMP_CMP_EQ, keyPlaceholders[1])) == 0;
}

// Installs a filter that ends the process, through SIGSYS, when it sends a
// signal to any other process than itself.
bool signalOnlySelf() {
    const auto pid = static_cast<std::uint32_t>(getpid());
    constexpr std::uint32_t lowHalf = offsetof(seccomp_data, args[0]);
    constexpr std::uint32_t highHalf = lowHalf + 4;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_kill, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_tkill, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_tgkill, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lowHalf),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, pid, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, highHalf),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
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

CallFilter::CallFilter(const std::vector<int>& writable) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
    if (filter == nullptr) {
        error_ = "cannot make the system-call filter";
        return;
    }
    if (!addRules(filter, writable) || !exportProgram(filter, program_)) {
        error_ = "cannot build the system-call filter";
    }
    seccomp_release(filter);
    for (std::size_t i = 0; i < program_.size(); ++i) {
        const std::uint32_t k = program_[i].k;
        if (program_[i].code == (BPF_JMP | BPF_JEQ | BPF_K) && k >= 0x7fff'fff1 &&
            k <= 0x7fff'fff4) {
            keyAt_.push_back(i);
        }
    }
    if (error_.empty() && keyAt_.size() != 4) {
        error_ = "the system-call filter has no place for its key";
    }
}

// Overwrites the stack below the caller's frame, where the key may have been
// left in a spilled register by the calls before.
[[gnu::noinline]] void wipeStackBelow() {
    volatile char below[16384];
    explicit_bzero(const_cast<char*>(below), sizeof below);
}

bool CallFilter::confine(volatile int& forbiddenCall) {
    const bool installed = install(forbiddenCall);
    wipeStackBelow();
    return installed;
}

bool CallFilter::install(volatile int& forbiddenCall) {
    if (!error_.empty() ||
        getrandom(startingKey, sizeof startingKey, 0) != static_cast<ssize_t>(sizeof startingKey)) {
        return false;
    }
    for (const std::size_t i : keyAt_) {
        const std::uint32_t half = program_[i].k - 0x7fff'fff1;  // 0 to 3, as placed above
        const std::uint64_t key = startingKey[half / 2];
        program_[i].k = static_cast<std::uint32_t>(half % 2 == 0 ? key >> 32 : key);
    }
    forbiddenSlot = &forbiddenCall;
    struct sigaction onForbidden {};
    onForbidden.sa_sigaction = noteForbidden;
    onForbidden.sa_flags = SA_SIGINFO;
    sigfillset(&onForbidden.sa_mask);
    const sock_fprog filter{static_cast<unsigned short>(program_.size()), program_.data()};
    const bool installed = sigaction(SIGSYS, &onForbidden, nullptr) == 0 &&
                           prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
    // Only startingKey keeps the key from here on.
    explicit_bzero(program_.data(), program_.size() * sizeof(sock_filter));
    return installed;
}

pid_t startConfined() {
    // clone as fork makes it, with the key where nothing reads it: in the
    // parent-tid and tls arguments, which only CLONE_PARENT_SETTID and
    // CLONE_SETTLS would use. Both registers are cleared at once after.
    long result = SYS_clone;
    long parentTid = static_cast<long>(startingKey[0]);
    register long childTid asm("r10") = 0;
    register long tls asm("r8") = static_cast<long>(startingKey[1]);
    asm volatile(
        "syscall\n\t"
        "xor %%edx, %%edx\n\t"
        "xor %%r8d, %%r8d"
        : "+a"(result), "+d"(parentTid), "+r"(tls)
        : "D"(static_cast<long>(SIGCHLD)), "S"(0L), "r"(childTid)
        : "rcx", "r11", "memory");
    if (result < 0) {
        errno = static_cast<int>(-result);
        return -1;
    }
    if (result == 0) {
        explicit_bzero(startingKey, sizeof startingKey);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || !signalOnlySelf()) {
            std::_Exit(1);
        }
    }
    return static_cast<pid_t>(result);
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
    if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_FSIZE, &files) != 0) {
        return false;
    }
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its own use,
    // so that a limit on it cannot hold there.
    return true;
#else
    const rlimit memory{bytes, bytes};
    return setrlimit(RLIMIT_AS, &memory) == 0;
#endif
}
