// The one FNV-1a: the values that fingerprints already kept in results
// folders (walks in the rooms' data, build stamps) were written with.
#include "fnv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

using namespace vacuum;

namespace {

TEST(Fnv, HashesBytesAsPublishedFnv1a) {
    struct Case {
        std::string_view bytes;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325u},
        {"a", 0xaf63dc4c8601ec8cu},
        {"foobar", 0x85944171f73967e8u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(fnvAdd(fnvStart, c.bytes), c.hash);
        std::uint64_t byByte = fnvStart;
        for (const char b : c.bytes) {
            // Where char is signed, a byte past 127 is negative, so it goes through unsigned char
            // to add the value from 0 to 255 that the string form adds.
            byByte = fnvAdd(byByte, static_cast<unsigned char>(b));
        }
        EXPECT_EQ(byByte, c.hash);
    }
    // The length is given because a view made from the literal alone would end before its zero
    // byte and hold 0xff only.
    EXPECT_EQ(fnvAdd(fnvStart, std::string_view("\xff\x00", 2)),
              fnvAdd(fnvAdd(fnvStart, 0xff), 0x00))
        << "bytes past 127 and zero bytes count as they are";
}

TEST(Fnv, AddsAWordAsItsEightBytesLowestFirst) {
    // 0x0807060504030201 has 0x01 as its lowest byte, so that one is hashed first and 0x08 last.
    EXPECT_EQ(fnvAddWord(fnvStart, 0x0807060504030201),
              fnvAdd(fnvStart, "\x01\x02\x03\x04\x05\x06\x07\x08"));
    EXPECT_EQ(fnvAddWord(fnvStart, -1), 0x8cf51a8bfca3883du)
        << "a negative number, two's complement";
}

TEST(Fnv, WritesSixteenLowercaseDigits) {
    std::string text = "walk ";
    appendFnvDigits(text, 0x85944171f73967e8u);
    EXPECT_EQ(text, "walk 85944171f73967e8");
    text.clear();
    // 0xa takes one digit, so fifteen zeros stand before it.
    appendFnvDigits(text, 0xau);
    EXPECT_EQ(text, "000000000000000a");
}

}  // namespace
