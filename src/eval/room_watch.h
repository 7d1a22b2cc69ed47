#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "replay.h"
#include "result.h"
#include "room_run.h"
#include "sandbox.h"
#include "stderr_relay.h"

// One room run in a process of its own, confined and watched from outside:
// its result decided by the watching process alone, from its own copy of the
// room and its own replay of the move requests that the room's process logs.

// How each room is run and watched.
struct WatchSettings {
    RunSettings run;
    std::uint64_t timeLimit = 10;  // seconds of CPU time a room may take, 3 times that of wall time
    std::uint64_t memoryLimit = 512;  // MiB of address space a room's process may take
};

// What came of one room.
struct WatchedRoom {
    RoomResult result;
    char room[numrows][numcols] = {};  // the room as generated
    int startRow = 0;
    int startCol = 0;
    std::vector<MoveRequest> moves;  // the first requests, when the settings keep them
    std::uint64_t movesRequested = 0;
    std::string failure;  // why the room could not be run at all, the system's fault; or empty
};

// Sets the room up in this process and fills in what it is before any
// strategy runs: the room, its start, its own figures, garbageReachable and
// leastMoves, and the outcome ok.
void prepareRoom(const RoomJob& job, WatchedRoom& watched);

// Runs rooms one after another, each in a process of its own started from
// the calling process, which it confines first: every room's process
// inherits the filter, and adds only that it may signal no other process.
class RoomWatcher {
public:
    // Makes what every room reuses: the shared record and the pipes; then
    // limits and confines the calling process, to which nothing but writing
    // to `channel`, standard error and its rooms is left. error() says what
    // failed, if anything.
    RoomWatcher(const WatchSettings& settings, int channel);
    ~RoomWatcher();
    RoomWatcher(const RoomWatcher&) = delete;
    RoomWatcher& operator=(const RoomWatcher&) = delete;

    const std::string& error() const { return error_; }

    // Runs the room and fills `watched`. Passes the room's standard error to
    // `relay` as it comes, in whole lines each prefixed with the room's name
    // ("seed N: " or "room N: "), at most maxRelayedBytes of it.
    void run(const RoomJob& job, WatchedRoom& watched,
             const std::function<void(std::string_view)>& relay);

    // Returns what the last room printed, in transcript mode.
    std::string takeTranscript();

private:
    struct Replay;

    [[noreturn]] void startRoom();
    void takeLog(Replay& replay, std::uint32_t count);
    void takeHandOvers(Replay& replay, bool answer);
    bool relayStderr(StderrRelay& stderrRelay, const std::function<void(std::string_view)>& relay);
    int await(pid_t room, Replay& replay, StderrRelay& stderrRelay,
              const std::function<void(std::string_view)>& relay, bool& timedOut, bool& drained);
    void decide(const Replay& replay, int status, bool timedOut, WatchedRoom& watched) const;

    WatchSettings settings_;
    std::unique_ptr<CallFilter> filter_;
    std::unique_ptr<std::array<LoggedRequest, logChunk>> taken_;  // a log as taken from the record
    RunRecord* record_ = nullptr;
    int nowhere_ = -1;              // /dev/null, read and write
    int transcript_ = -1;           // the memory file a transcript is printed into
    int handOver_[2] = {-1, -1};    // the room's process tells that its log is full
    int handedOver_[2] = {-1, -1};  // the watcher answers that it took the log
    int stderr_[2] = {-1, -1};      // the room's standard error
    std::string error_;
};
