// What the worker makes of a call that the filter stopped: which few it lets
// run, and how it names the others for the room.

#include "sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <sched.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "room_order.h"

using namespace vacuum;

namespace {

// Pid that made gives to a stopped call, and so the process a signal has to name to count as sent
// to itself. The kill rows need a number that differs from 0, from self + 1 and from -self, since
// kill gives those other meanings.
constexpr pid_t self = 4242;

// Builds a call from its raw 64-bit registers. The first argument is clone's flags, kill's pid or
// execveat's descriptor, and a4 is execveat's flags, its fifth argument. Arguments 2 and 3 are not
// set here, so no row can rest on their values.
StoppedCall made(int number, std::uint64_t a0 = 0, std::uint64_t a1 = 0, std::uint64_t a4 = 0,
                 std::uint32_t arch = AUDIT_ARCH_X86_64) {
    StoppedCall call;
    call.pid = self;
    call.arch = arch;
    call.number = number;
    call.arguments[0] = a0;
    call.arguments[1] = a1;
    call.arguments[4] = a4;
    return call;
}

// Whose call it is: a room's, the server's, or the evaluator's child's.
enum class From { room, server, child };

struct Case {
    StoppedCall call;
    // Picks which of the three predicates must agree with runs; the other two must refuse the
    // call.
    From from;
    bool runs;         // whether that process may have it run
    std::string text;  // what a room is told of it, if it does not run
    std::string name;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failed parameter,
// instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Holds CLONE_THREAD (0x10000), which none of the three flag sets below does. CLONE_VM is in this
// set and in spawnFlags, so sharing memory alone does not tell a thread from a process.
constexpr std::uint64_t threadFlags = 0x3d0f00;  // as the C library starts a thread
constexpr std::uint64_t spawnFlags = CLONE_VM | CLONE_VFORK | SIGCHLD;
constexpr std::uint64_t forkFlags = 0x1200011;
// These are forkFlags plus CLONE_PARENT: 0x1200011 | 0x8000 = 0x1208011. The server may use
// exactly this set, and one more flag makes the call forbidden.
constexpr std::uint64_t serverFlags =
    CLONE_PARENT | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | SIGCHLD;
// The bit that marks an x32 call. Such calls share AUDIT_ARCH_X86_64 with ordinary ones, so the
// number alone tells them apart.
constexpr int x32 = 0x40000000;

// A number means something only together with its architecture: 56 is clone on x86-64 but mpx
// among the 32-bit calls, where 5 is open. The kernel reads kill's pid as a 32-bit int, so
// 0x100000000 | 4242 is still 4242, while 4294963054 is -4242, a process group. Pid 0 is the
// caller's own group, so it is refused as well.
const Case cases[] = {
    {made(SYS_clone, threadFlags), From::room, false,
     "forbidden system call clone: a room may not start a thread", "Thread"},
    {made(SYS_clone, spawnFlags), From::room, false,
     "forbidden system call clone: a room may not start a process", "Spawn"},
    {made(SYS_clone, forkFlags), From::room, false,
     "forbidden system call clone: a room may not start a process", "Fork"},
    {made(SYS_clone, serverFlags), From::server, true, "", "ServerStartsARoom"},
    {made(SYS_clone, serverFlags | CLONE_VM), From::server, false,
     "forbidden system call clone: a room may not start a process", "ServerWithMoreFlags"},
    {made(SYS_clone, serverFlags, 0, 0, AUDIT_ARCH_I386), From::server, false,
     "forbidden system call mpx (32-bit)", "ServerFlagsInAnotherConvention"},
    {made(SYS_vfork), From::room, false,
     "forbidden system call vfork: a room may not start a process", "Vfork"},
    {made(SYS_execveat, programFd, 0, AT_EMPTY_PATH), From::child, true, "",
     "ChildExecsTheRoomProgram"},
    {made(SYS_execveat, answerFd, 0, AT_EMPTY_PATH), From::child, false,
     "forbidden system call execveat: a room may not run a program", "ExecFromAnotherDescriptor"},
    {made(SYS_execveat, programFd, 0, 0), From::child, false,
     "forbidden system call execveat: a room may not run a program", "ExecByPath"},
    {made(SYS_execve), From::room, false,
     "forbidden system call execve: a room may not run a program", "Execve"},
    {made(SYS_kill, self, SIGUSR1), From::room, true, "", "KillsItself"},
    {made(SYS_kill, 0x100000000ULL | self, SIGUSR1), From::room, true, "",
     "KillsItselfAsTheKernelReadsIt"},
    {made(SYS_tkill, self, SIGABRT), From::room, true, "", "TkillsItself"},
    {made(SYS_tgkill, self, self, SIGABRT), From::room, true, "", "TgkillsItself"},
    {made(SYS_kill, self + 1, SIGKILL), From::room, false,
     "forbidden system call kill: a room may send signals only to itself", "KillsAnother"},
    {made(SYS_kill, 0, SIGKILL), From::room, false,
     "forbidden system call kill: a room may send signals only to itself", "KillsItsGroup"},
    {made(SYS_kill, static_cast<std::uint32_t>(-self), SIGKILL), From::room, false,
     "forbidden system call kill: a room may send signals only to itself",
     "KillsAGroupOfItsNumber"},
    {made(SYS_tgkill, self, self + 1, SIGKILL), From::room, false,
     "forbidden system call tgkill: a room may send signals only to itself",
     "TgkillsAnotherThread"},
    {made(SYS_openat), From::room, false, "forbidden system call openat: a room may not use files",
     "Openat"},
    {made(SYS_unlink), From::room, false, "forbidden system call unlink: a room may not use files",
     "Unlink"},
    {made(SYS_socket), From::room, false,
     "forbidden system call socket: a room may not use the network", "Socket"},
    {made(SYS_connect), From::room, false,
     "forbidden system call connect: a room may not use the network", "Connect"},
    {made(SYS_ptrace), From::room, false, "forbidden system call ptrace", "Ptrace"},
    {made(5, 0, 0, 0, AUDIT_ARCH_I386), From::room, false,
     "forbidden system call open (32-bit): a room may not use files", "OpenOf32BitCalls"},
    {made(x32 | SYS_getpid), From::room, false, "forbidden system call getpid (x32)",
     "GetpidOfX32Calls"},
    {made(4000), From::room, false, "forbidden system call number 4000", "UnknownNumber"},
};

class StoppedCalls : public testing::TestWithParam<Case> {};

TEST_P(StoppedCalls, RunOnlyFromTheirOwnProcessAndAreNamedOtherwise) {
    const Case& c = GetParam();
    // Asks the predicate that belongs to the caller's process, so runs is compared with the answer
    // for that process alone.
    const bool runs = c.from == From::room     ? signalsItself(c.call)
                      : c.from == From::server ? startsARoom(c.call)
                                               : execsTheRoomProgram(c.call);
    EXPECT_EQ(runs, c.runs);
    // The text of a row that runs is empty and is not compared.
    if (!c.runs) {
        EXPECT_EQ(forbiddenCallText(c.call), c.text);
    }
    // What runs for one process is forbidden for any other.
    EXPECT_FALSE(c.from != From::room && signalsItself(c.call));
    // Asked of room rows too: the Fork row differs from the server's permitted flags by
    // CLONE_PARENT alone and must still be refused here.
    EXPECT_FALSE(c.from != From::server && startsARoom(c.call));
    EXPECT_FALSE(c.from != From::child && execsTheRoomProgram(c.call));
}

INSTANTIATE_TEST_SUITE_P(Filter, StoppedCalls, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& tested) {
                             // Becomes the end of the test's name, so names must be unique and
                             // hold only letters, digits and underscores.
                             return tested.param.name;
                         });

}  // namespace
