// The room program: the sealed copy that is exec'd for every room, and the
// server's object that a strategy cannot replace.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "room_program.h"
#include "support.h"

using namespace vacuum;

namespace {

// What is checked is what runs: the room program's file changed in place
// after it was opened changes nothing of the copy exec'd for every room.
TEST(RoomProgram, IsExecdFromASealedCopyWhateverBecomesOfItsFile) {
    const TempFolder folder;
    const std::string file = folder.file("room");
    std::filesystem::copy_file(VACUUM_ROOM_PROGRAM, file);
    std::string refusal;
    const int program = openRoomProgram(file, refusal);
    ASSERT_GE(program, 0) << refusal;
    EXPECT_EQ(::fcntl(program, F_GET_SEALS),
              F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    EXPECT_EQ(::pwrite(program, "x", 1, 0), -1) << "the copy cannot be written";
    EXPECT_NE(::ftruncate(program, 0), 0) << "nor cut short";
    EXPECT_NE(::fcntl(program, F_ADD_SEALS, 0), 0) << "nor unsealed";
    {
        std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
        inPlace << "#!/bin/sh\necho not the room program\n";
    }
    const std::uintmax_t size = std::filesystem::file_size(VACUUM_ROOM_PROGRAM);
    std::string copied(size, '\0');
    EXPECT_EQ(::pread(program, copied.data(), size, 0), static_cast<ssize_t>(size));
    std::ifstream original(VACUUM_ROOM_PROGRAM, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(original), {}};
    EXPECT_TRUE(copied == bytes) << "the bytes checked, as they were";
    ::close(program);
}

TEST(RoomProgram, ServerCallsNothingAndDefinesOnlyStrongNames) {
    if (std::system("command -v nm >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "nm is not installed";
    }
    // What the server's object needs from elsewhere: data only, the
    // linker's start of .preinit_array (which it checks it comes first in)
    // and the C library's description of its thread descriptor; no function
    // a strategy could define in its place.
    const ProgramRun needed = runProgram("nm -u --format=just-symbols", VACUUM_ROOM_SERVER_OBJECT);
    std::vector<std::string> names = sortedLines(needed.out);
    std::erase(names, "_GLOBAL_OFFSET_TABLE_");
    EXPECT_EQ(names, (std::vector<std::string>{"__preinit_array_start", "_thread_db_pthread_tid"}));
    const ProgramRun sections = runProgram("readelf -S -W", VACUUM_ROOM_SERVER_OBJECT);
    EXPECT_NE(sections.out.find(" .preinit_array "), std::string::npos) << sections.out;
    // What it defines for the whole program: strong, in no group, so that a
    // second definition fails the link.
    const ProgramRun defined = runProgram("nm -g --defined-only", VACUUM_ROOM_SERVER_OBJECT);
    std::vector<std::string> kinds;
    for (const std::string& line : splitLines(defined.out)) {
        kinds.push_back(line.substr(line.find(' ') + 1));
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, std::vector<std::string>{"B vacuum_room_order"});
    const ProgramRun groups = runProgram("readelf -g", VACUUM_ROOM_SERVER_OBJECT);
    EXPECT_EQ(groups.out.find("COMDAT"), std::string::npos) << groups.out;
}

}  // namespace
