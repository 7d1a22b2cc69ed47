// How the outputs name a room.
#include "result.h"

#include <gtest/gtest.h>

#include <string>

using namespace vacuum;

namespace {

TEST(RoomName, NamesASeedOrARoomOfAFileWithItsLine) {
    struct Case {
        Numbering numbering;
        std::uint64_t number;
        std::uint64_t line;
        std::string name;
    };
    const Case cases[] = {
        {Numbering::seeds, 7, 0, "seed 7"},
        {Numbering::seeds, 4294967295, 12, "seed 4294967295"},  // a seed has no line
        {Numbering::file, 3, 12, "room 3 (line 12)"},
        {Numbering::file, 3, 0, "room 3"},  // its line not given
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roomName(c.numbering, c.number, c.line), c.name);
    }
    EXPECT_EQ(roomName(Numbering::file, 9), "room 9");
}

}  // namespace
