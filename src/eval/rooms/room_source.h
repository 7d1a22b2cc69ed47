#pragma once

#include <cstdint>
#include <string>

#include "room_file.h"
#include "room_order.h"

namespace vacuum {

// Where the rooms of an evaluation come from, one at a time: generated from
// seeds, or read from a room file.
class RoomSource {
public:
    virtual ~RoomSource() = default;

    // Fills in the next room (all but its index) and returns true; returns
    // false when no room is left.
    virtual bool next(RoomJob& job) = 0;
};

// Generated rooms, seed after seed.
class SeedRooms : public RoomSource {
public:
    SeedRooms(std::uint64_t firstSeed, std::uint64_t rooms) : next_(firstSeed), left_(rooms) {}

    bool next(RoomJob& job) override;

private:
    std::uint64_t next_;
    std::uint64_t left_;
};

// The rooms of a room file, at most `rooms` of them (0: all), numbered from 1.
class FileRooms : public RoomSource {
public:
    FileRooms(const RoomFile& file, std::uint64_t rooms)
        : reader_(file), left_(rooms == 0 ? UINT64_MAX : rooms) {}

    bool next(RoomJob& job) override;

    // The rooms read so far, and what went wrong reading the file; empty if
    // nothing.
    std::uint64_t read() const { return read_; }
    const std::string& error() const { return reader_.error(); }

private:
    RoomFileReader reader_;
    std::uint64_t left_;
    std::uint64_t read_ = 0;
};

}  // namespace vacuum
