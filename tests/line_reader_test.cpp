// Reading a file line by line: the lines as they are, the last one with or
// without its newline, a line past the buffer or past the most, and files
// that cannot be read.

#include "line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support.h"

using namespace vacuum;

namespace {

// Every line the reader hands out, with "+" behind those that ended.
std::vector<std::string> linesRead(LineReader& reader) {
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) {
        // Copying the view into a string lets the list outlive whatever the view points to once
        // next() runs again.
        lines.push_back(std::string(line) + (reader.ended() ? "+" : ""));
    }
    return lines;
}

TEST(LineReader, HandsOutEachLineAsItIs) {
    const TempFolder folder;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        const char* name;
    };
    // The case with a NUL gives its length, 4, for both the text and the expected line, because a
    // string built from a bare literal would end at the NUL and leave only "a".
    const Case cases[] = {
        {"a\nbc\n", {"a+", "bc+"}, "every line ended"},
        {"a\nbc", {"a+", "bc"}, "the last line without its newline"},
        {"\n\nx\r\n", {"+", "+", "x\r+"}, "empty lines, a carriage return kept"},
        {std::string("a\0b\n", 4), {std::string("a\0b+", 4)}, "a NUL kept"},
        {"", {}, "an empty file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineReader reader(folder.write("lines.txt", c.text));
        EXPECT_EQ(linesRead(reader), c.lines);
        EXPECT_EQ(reader.error(), 0);
        EXPECT_FALSE(reader.tooLong());
        // An empty file and a file holding just "\n" differ here: the first gives no line and no
        // bytes seen, the second would give one empty line.
        EXPECT_EQ(reader.sawBytes(), !c.text.empty());
    }
}

TEST(LineReader, HandsOutALineLongerThanItsBufferWhole) {
    const TempFolder folder;
    const std::string longLine(3'000'000, 'x');
    // The short lines on either side show that the long one neither swallows its predecessor nor
    // loses the start of its successor.
    LineReader reader(folder.write("long.txt", "a\n" + longLine + "\nb"));
    EXPECT_EQ(linesRead(reader), (std::vector<std::string>{"a+", longLine + "+", "b"}));
}

TEST(LineReader, StopsAtALineLongerThanTheMost) {
    const TempFolder folder;
    for (const char* end : {"\n", ""}) {
        SCOPED_TRACE(*end == '\0' ? "the last line" : "an ended line");
        // The limit counts the line without its newline: "12345" has exactly five characters and
        // is handed out, while the next line has more and ends the reading, so no part of it
        // appears in the list.
        LineReader reader(folder.write("long.txt", "12345\n123456" + std::string(end) + "1\n"), 5);
        EXPECT_EQ(linesRead(reader), std::vector<std::string>{"12345+"});
        EXPECT_TRUE(reader.tooLong());
        EXPECT_EQ(reader.error(), 0);
    }
}

TEST(LineReader, TellsWhyAFileCannotBeRead) {
    const TempFolder folder;
    LineReader missing(folder.file("missing.txt"));
    EXPECT_EQ(linesRead(missing), std::vector<std::string>{});
    EXPECT_EQ(missing.error(), ENOENT);
    // On Linux a folder can be opened for reading and fail only when read, so this covers a
    // different failure from the missing file.
    LineReader aFolder(folder.path().string());
    EXPECT_EQ(linesRead(aFolder), std::vector<std::string>{});
    EXPECT_EQ(aFolder.error(), EISDIR);
}

TEST(LinesOf, SplitsATextAtItsNewlines) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    };
    // A newline ends a line rather than separating two, so "a" and "a\n" both give one line, and
    // "\n" gives one empty line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\n", {"a\r", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(linesOf(c.text), c.lines);
    }
}

}  // namespace
