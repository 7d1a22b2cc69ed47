#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "result.h"
#include "room_order.h"
#include "room_record.h"
#include "sandbox.h"
#include "stderr_relay.h"

namespace vacuum {

// One room run in a process of its own, a fresh image of the room program,
// confined and watched from outside: its result decided by the watching
// process alone, from its own copy of the room and its own check of the
// move requests that the room's process reports.

// How each room is run and watched.
struct WatchSettings {
    RunSettings run;  // what each room's order tells the room side (room_order.h)
    std::uint64_t timeLimit = defaultTimeLimit;      // seconds of own time a room may take
    std::uint64_t memoryLimit = defaultMemoryLimit;  // MiB of address space a room may take
    // With run.logMoves, the rooms (the first ones, by their index) whose
    // requests are logged.
    std::uint64_t loggedRooms = UINT64_MAX;
};

// Sets the room up in this process and fills in what the record is before
// any strategy runs: the room, its start, its own figures, garbageReachable
// and leastMoves, the outcome ok, and an empty walk.
void prepareRoom(const RoomJob& job, RoomRecord& record);

// Runs rooms one after another, each a process of its own that the room
// program's server starts: the server is this process's child, confined and
// exec'd from `program` (a descriptor of the room program) once, and every
// room is a child of this process too.
class RoomWatcher {
public:
    // Makes what every room reuses: the pipes and the filter. error() says
    // what failed, if anything.
    RoomWatcher(const WatchSettings& settings, int program);
    ~RoomWatcher();
    RoomWatcher(const RoomWatcher&) = delete;
    RoomWatcher& operator=(const RoomWatcher&) = delete;

    const std::string& error() const { return error_; }

    // Runs the room and fills its record, the transcript too in transcript
    // mode. Passes the room's standard error to `relay` as it comes, in whole
    // lines each prefixed with the room's name ("seed N: " or "room N: "), at
    // most maxRelayedBytes of it. Returns why the room could not be run at
    // all, the system's fault and not the strategy's; or "".
    std::string run(const RoomJob& job, RoomRecord& record,
                    const std::function<void(std::string_view)>& relay);

private:
    struct WalkCheck;

    // How a room's process ended, as the wait for it saw it.
    struct Ending {
        int status = 0;         // its wait status
        bool timedOut = false;  // past its own time, or its CPU time past the limit
    };

    bool startServer();
    bool awaitStoppedCall(bool (*allowed)(const StoppedCall&));
    // Ends the server and returns its wait status (0 if there was none).
    int stopServer();
    // Has the server start a room and returns its pid; or 0 when the room
    // program ended in its start, before it could serve (its wait status in
    // `endedAtStart`); or -1, errno set, when no process could be started.
    pid_t startRoom(const RoomJob& job, int& endedAtStart);
    bool takeReport(WalkCheck& check);
    bool relayStderr(StderrRelay& stderrRelay, const std::function<void(std::string_view)>& relay);
    // Waits for the room's process to end, or ends it (past its time, its
    // move limit or the protocol, at a forbidden call), taking its report
    // and relaying its standard error meanwhile; reaps it.
    Ending await(pid_t room, WalkCheck& check, StderrRelay& stderrRelay,
                 const std::function<void(std::string_view)>& relay);
    void judgeStoppedCall(pid_t room, WalkCheck& check);
    // Decides the room's outcome, and its detail, from the check of its walk
    // and how its process ended: the watcher's own account before the room's.
    void decide(const WalkCheck& check, const Ending& ending, RoomResult& result) const;
    // Puts what the last room printed into `text`, and empties the file for
    // the next.
    void takeTranscript(std::string& text);

    WatchSettings settings_;
    std::unique_ptr<CallFilter> filter_;
    int program_ = -1;          // the room program
    int nowhere_ = -1;          // /dev/null, read and write
    int transcript_ = -1;       // the memory file a transcript is printed into
    int report_[2] = {-1, -1};  // the rooms' reports
    int stderr_[2] = {-1, -1};  // the rooms' standard error
    int orders_ = -1;           // where the server takes its orders
    int answers_ = -1;          // where it answers
    int listener_ = -1;         // the filter's listener, while the server lives
    pid_t server_ = -1;
    bool serverAnswered_ = false;    // whether the server has started a room
    std::vector<char> reportBytes_;  // a report as read, after what was left of the last read
    std::string error_;
};

}  // namespace vacuum
