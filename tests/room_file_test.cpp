/*
 * Feeds room files to the reader and checks the squares, start and line of each room it returns,
 * or the exact message when it refuses one. The texts are built from two sample rooms, either as
 * plain rows or as the drawing the frame prints, and spoiled in one place for the faults. A call
 * of next returns false both at the end and at a fault, so the tests read error() after it: empty
 * means the end. The V of a picture comes back as the start position, with garbage on its square,
 * so pictures are converted before they are compared.
 */
#include "room_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "report.h"
#include "room.h"
#include "support.h"

using namespace vacuum;

namespace {

// A room with a start marked, and one without.
const RoomPicture startRoom = {
    "..*.......*.........",  //
    "..*.......*....**...",  //
    "..*.......*.........",  //
    "..........*.....V...",  //
    "*****.....*.........",  //
    "....................",  //
    "...........******...",  //
    "....*...............",  //
    "....*..........*....",  //
    "....*..........*....",  //
    "....*..........*....",  //
    "...............*....",  //
    "....................",  //
    "..*********.........",  //
    "....................",  //
    ".................***",  //
    "......*.............",  //
    "......*.............",  //
    "......*.........*...",  //
    "...................*",  //
};
// With no V the start is (0, 0), and the tests expect that even though this room has an obstacle
// there.
const RoomPicture plainRoom = {
    "*..................*",  //
    "....................",  //
    "....**..............",  //
    "....**..............",  //
    "....................",  //
    "..........*.........",  //
    "..........*.........",  //
    "....................",  //
    "....................",  //
    "...............*....",  //
    "....................",  //
    "....................",  //
    "......*.............",  //
    "....................",  //
    "....................",  //
    "...*................",  //
    "....................",  //
    "....................",  //
    "....................",  //
    "*..................*",  //
};

// Returns the rows as lines of a file, each ending in `lineEnd`.
std::string lines(std::span<const std::string> rows, const std::string& lineEnd = "\n") {
    // The last row gets its line end too; a test that needs a file without a final one cuts it
    // off.
    std::string text;
    for (const std::string& row : rows) {
        text += row + lineEnd;
    }
    return text;
}

// Returns the picture with one row replaced.
RoomPicture changed(RoomPicture picture, std::size_t row, std::string line) {
    // The picture is taken by value, so the shared sample rooms stay as they are. `row` counts
    // from 0, while messages count from 1: changing row 2 is reported as row 3.
    picture[row] = std::move(line);
    return picture;
}

// Returns the picture drawn as the frame draws a room, V included, for cases
// that need a drawing before any test runs.
std::string drawn(const RoomPicture& picture) {
    // A line is 1 + 20 * 3 + 1 = 62 characters, or 63 bytes with its newline, which the cases that
    // cut off a border rely on.
    const std::string border(62, '-');
    std::string text = border + "\n";
    for (const std::string& row : picture) {
        text += '|';
        for (const char symbol : row) {
            text += std::string(" ") + symbol + " ";
        }
        text += "|\n";
    }
    return text + border + "\n";
}

// Returns the frame's own drawing of the room, with the robot on (row, col).
std::string frameDrawing(const RoomPicture& picture, int row, int col) {
    // Loads the shared room state before the capture starts, so the text holds nothing but the
    // drawing. The robot's place shows as V, which the reader takes as the start.
    loadRoom(picture, row, col);
    CoutCapture capture;
    printGrid();
    return capture.text();
}

RoomPicture pictureOf(const FileRoom& room) {
    RoomPicture picture;
    for (std::size_t row = 0; row < picture.size(); ++row) {
        // The length is given because a row of squares is a plain array of characters, not a
        // terminated string.
        picture[row].assign(room.squares[row], numcols);
    }
    return picture;
}

// Returns the picture as stored: its V, if any, a garbage square.
RoomPicture stored(RoomPicture picture) {
    for (std::string& row : picture) {
        for (char& symbol : row) {
            symbol = symbol == 'V' ? garbage : symbol;
        }
    }
    return picture;
}

// `line` is the line of the file, from 1, on which the room starts: its first row, or the upper
// border of a drawing. The start's row and column count from 0.
void expectRoom(const FileRoom& room, const RoomPicture& picture, int startRow, int startCol,
                std::uint64_t line) {
    EXPECT_EQ(pictureOf(room), stored(picture));
    EXPECT_EQ(room.startRow, startRow);
    EXPECT_EQ(room.startCol, startCol);
    EXPECT_EQ(room.line, line);
}

TEST(RoomFileReader, ReadsRoomsOfBothFormsInTurn) {
    const TempFolder folder;
    const std::string text =
        "# rooms for a test\n"                               // 1
        "\n" +                                               // 2
        lines({startRoom.begin(), startRoom.begin() + 5}) +  // 3-7
        "# a comment does not break a room\n" +              // 8
        lines({startRoom.begin() + 5, startRoom.end()}) +    // 9-23
        "\n\n" +                                             // 24-25
        frameDrawing(plainRoom, 19, 1) +                     // 26-47
        "\n"                                                 // 48
        "# the last one, without a final line end\n"         // 49
        "\n" +                                               // 50
        lines(plainRoom);                                    // 51-70
    // Drops the last newline, so the final row of the third room ends with the file.
    RoomFileReader reader(folder.write("rooms.txt", text.substr(0, text.size() - 1)));

    FileRoom room;
    ASSERT_TRUE(reader.next(room)) << reader.error();
    expectRoom(room, startRoom, 3, 16, 3);
    ASSERT_TRUE(reader.next(room)) << reader.error();
    expectRoom(room, plainRoom, 19, 1, 26);
    ASSERT_TRUE(reader.next(room)) << reader.error();
    expectRoom(room, plainRoom, 0, 0, 51);
    EXPECT_FALSE(reader.next(room));
    EXPECT_EQ(reader.error(), "");
    // Asking again after the end must give the same answer and no error.
    EXPECT_FALSE(reader.next(room));
    EXPECT_EQ(reader.error(), "");
}

TEST(RoomFileReader, TakesWindowsLineEndsAndByteOrderMark) {
    const TempFolder folder;
    RoomFileReader reader(folder.write("windows.txt", "\xEF\xBB\xBF" + lines(startRoom, "\r\n") +
                                                          "\r\n" + lines(plainRoom, "\r\n")));
    FileRoom room;
    ASSERT_TRUE(reader.next(room)) << reader.error();
    expectRoom(room, startRoom, 3, 16, 1);
    ASSERT_TRUE(reader.next(room)) << reader.error();
    expectRoom(room, plainRoom, 0, 0, 22);
    EXPECT_FALSE(reader.next(room));
    EXPECT_EQ(reader.error(), "");
}

// Lines longer than what the reader reads at a time (64 KiB), and a CR LF
// whose two bytes are read apart.
TEST(RoomFileReader, ReadsLinesAcrossReads) {
    const TempFolder folder;
    // "# " and 65533 letters make 65535 bytes, so the CR is the last byte of the first 64 KiB and
    // the LF the first of the next. The pair must still be read as one line end.
    const std::string comment = "# " + std::string((1 << 16) - 3, 'c') + "\r\n";
    RoomFileReader reader(folder.write(
        "long.txt", comment + lines(plainRoom, "\r\n") + "\n" + std::string(100'000, '.') + "\n"));
    FileRoom room;
    ASSERT_TRUE(reader.next(room)) << reader.error();
    expectRoom(room, plainRoom, 0, 0, 2);
    EXPECT_FALSE(reader.next(room));
    EXPECT_EQ(reader.error(), "vacuum-eval: " + folder.file("long.txt") +
                                  ":23: row 1 of the room has 100000 "
                                  "symbols; a room row has 20, or 62 in a drawing");
}

TEST(RoomFileReader, RefusesWhatItCannotRead) {
    const TempFolder folder;
    const std::string missing = folder.file("missing.txt");
    // The reasons are the system's own error texts. Neither path makes the constructor fail
    // visibly; the error is there once next has returned false.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {{missing, "No such file or directory"},
                 {folder.path().string(), "Is a directory"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        RoomFileReader reader(path);
        FileRoom room;
        EXPECT_FALSE(reader.next(room));
        EXPECT_EQ(reader.error(), "vacuum-eval: " + path + ": cannot read: " + reason);
    }
}

TEST(RoomFile, IsReadFromItsStartByEachReaderWhateverKindOfFileItIs) {
    const TempFolder folder;
    const std::string text = lines(startRoom) + "\n" + lines(plainRoom);
    const std::string path = folder.write("rooms.txt", text);
    // A pipe gives its bytes only once, so the second reader in the loop below can succeed only if
    // RoomFile has kept what it read.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Nothing reads the pipe yet, so the text has to fit its buffer or this write would block; two
    // rooms and a newline are 841 bytes. The writing end is closed next, as the reader would
    // otherwise wait for more instead of seeing the end.
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    // Gives the open reading end a path, so it can be passed like any file name. The descriptor
    // must stay open until the loop is done.
    const std::string pipePath = "/proc/self/fd/" + std::to_string(ends[0]);
    for (const std::string& name : {path, pipePath}) {
        SCOPED_TRACE(name);
        const RoomFile file(name);
        ASSERT_EQ(file.error(), "");
        // Both readers share one RoomFile and must each begin with its first room.
        for (int reading = 0; reading < 2; ++reading) {
            RoomFileReader reader(file);
            FileRoom room;
            ASSERT_TRUE(reader.next(room)) << reader.error();
            expectRoom(room, startRoom, 3, 16, 1);
            ASSERT_TRUE(reader.next(room)) << reader.error();
            expectRoom(room, plainRoom, 0, 0, 22);
            EXPECT_FALSE(reader.next(room));
            EXPECT_EQ(reader.error(), "");
        }
    }
    ::close(ends[0]);

    // Sameness is that of the file on disk, not of its name or content: a hard link to it matches,
    // while a copy with the same bytes does not.
    const RoomFile file(path);
    struct stat same {};
    ASSERT_EQ(::stat(path.c_str(), &same), 0);
    EXPECT_TRUE(file.isSameAs(same));
    const std::string link = folder.file("link.txt");
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(::stat(link.c_str(), &same), 0);
    EXPECT_TRUE(file.isSameAs(same)) << "another name of the same file";
    const std::string copy = folder.write("copy.txt", text);
    ASSERT_EQ(::stat(copy.c_str(), &same), 0);
    EXPECT_FALSE(file.isSameAs(same));
}

TEST(RoomFileReader, StaysFailedAfterAFault) {
    const TempFolder folder;
    RoomFileReader reader(folder.write(
        "fault.txt",
        lines(startRoom) + "\n" + lines(changed(startRoom, 2, "x")) + "\n" + lines(plainRoom)));
    FileRoom room;
    ASSERT_TRUE(reader.next(room)) << reader.error();
    EXPECT_FALSE(reader.next(room));
    const std::string error = reader.error();
    EXPECT_EQ(error, "vacuum-eval: " + folder.file("fault.txt") +
                         ":24: row 3 of the room has 1 symbol; a room row has "
                         "20, or 62 in a drawing");
    // The reader must not pick up again at the third room, and the first message must stay as it
    // was.
    EXPECT_FALSE(reader.next(room));
    EXPECT_EQ(reader.error(), error);
}

// The name serves as the name of the test and of its file, so it has to be unique and hold only
// characters that GoogleTest allows there.
struct BadFile {
    std::string text;
    std::string message;  // FILE stands for the file's path
    std::string name;
};

// Objects at namespace scope are initialized in the order they appear in the file, so these two
// and the sample rooms must stay above `badFiles`, which is built from them.
const std::string row20(20, '.');
const std::string drawingRow = "| .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  . |";

// Returns the text with its line `line` (from 1) replaced.
std::string withLine(const std::string& text, std::size_t line, const std::string& replacement) {
    std::size_t begin = 0;
    for (std::size_t skipped = 1; skipped < line; ++skipped) {
        begin = text.find('\n', begin) + 1;
    }
    return text.substr(0, begin) + replacement + text.substr(text.find('\n', begin));
}

const BadFile badFiles[] = {
    {"", "vacuum-eval: FILE: holds no room", "Empty"},
    {"# only\n\n# comments\n   \n", "vacuum-eval: FILE: holds no room", "CommentsOnly"},
    {lines(changed(plainRoom, 2, std::string(19, '.'))),
     "vacuum-eval: FILE:3: row 3 of the room has 19 symbols; a room row has 20, or 62 in a "
     "drawing",
     "ShortRow"},
    {lines(changed(plainRoom, 1, row20 + "  ")),
     "vacuum-eval: FILE:2: row 2 of the room has 22 symbols; a room row has 20, or 62 in a "
     "drawing",
     "TrailingBlanks"},
    {lines(changed(plainRoom, 3, "....*x..............")),
     "vacuum-eval: FILE:4: row 4, column 6: 'x' is not a room symbol (. garbage, * obstacle, V "
     "the start)",
     "OtherSymbol"},
    {lines(changed(plainRoom, 0, "-...................")),
     "vacuum-eval: FILE:1: row 1, column 1: '-' is not a room symbol (. garbage, * obstacle, V "
     "the start)",
     "DashInRow"},
    {lines(changed(plainRoom, 0, "...\t................")),
     "vacuum-eval: FILE:1: row 1, column 4: a tab (byte 0x09) is not a room symbol (. garbage, * "
     "obstacle, V the start)",
     "Tab"},
    {lines(changed(plainRoom, 0, "..\xC3\xA9.................")),
     "vacuum-eval: FILE:1: row 1, column 3: '\xC3\xA9' is not a room symbol (. garbage, * "
     "obstacle, V the start)",
     "Utf8Symbol"},
    {"#\n" + lines(changed(plainRoom, 1, "..." + std::string(59, '.'))),
     "vacuum-eval: FILE:3: row 2 of the room has 62 symbols, as in a drawing, but row 1 has 20; a "
     "room keeps one form",
     "DrawingRowInRoom"},
    {lines({plainRoom.begin(), plainRoom.end() - 1}) + "\n" + lines(plainRoom),
     "vacuum-eval: FILE:1: the room starting here has 19 rows; a room has 20", "NineteenRows"},
    {lines(plainRoom) + "\n\n" + lines(plainRoom) + row20 + "\n",
     "vacuum-eval: FILE:23: the room starting here has 21 rows; a room has 20", "TwentyOneRows"},
    {lines(changed(startRoom, 8, "...V................")),
     "vacuum-eval: FILE:9: row 9, column 4: a second V; the first is on line 4, column 17, and a "
     "room has one start",
     "TwoStarts"},
    {lines(changed(plainRoom, 4, std::string("..........\0.........", 20))),
     "vacuum-eval: FILE:5: not a text file (a NUL byte)", "NulByte"},
    {"# a bell\a\n" + lines(plainRoom), "vacuum-eval: FILE:1: not a text file (byte 0x07)",
     "ControlByte"},
    {lines(changed(plainRoom, 6, "..........\r.........")),
     "vacuum-eval: FILE:7: a carriage return (byte 0x0d) inside the line; a line ends in LF or "
     "CR LF",
     "CarriageReturnInside"},
    {"# " + std::string((1 << 16) - 3, 'c') + "\rc\n" + lines(plainRoom),
     "vacuum-eval: FILE:1: a carriage return (byte 0x0d) inside the line; a line ends in LF or "
     "CR LF",
     "CarriageReturnAcrossReads"},
    {withLine(drawn(plainRoom), 4,
              "| .  .  .     .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  . |"),
     "vacuum-eval: FILE:4: row 3, column 12: a blank, a swept square; a room drawn by hand holds "
     "only garbage and obstacles, and V for the start",
     "SweptSquare"},
    {withLine(drawn(startRoom), 2, " " + drawingRow.substr(1)),
     "vacuum-eval: FILE:2: row 1, column 1: ' ' where a row of a drawing starts with '|'",
     "MissingLeftBar"},
    {withLine(drawn(plainRoom), 21, drawingRow.substr(0, 61) + " "),
     "vacuum-eval: FILE:21: row 20, column 62: ' ' where a row of a drawing ends with '|'",
     "MissingRightBar"},
    {withLine(drawn(plainRoom), 3, drawingRow.substr(0, 61)),
     "vacuum-eval: FILE:3: row 2 of the room has 61 symbols; a room row has 20, or 62 in a "
     "drawing",
     "ShortDrawingRow"},
    {withLine(drawn(plainRoom), 3,
              "|.  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  |"),
     "vacuum-eval: FILE:3: row 2, column 2: '.' where a drawing has a blank beside each square",
     "ShiftedSquares"},
    {withLine(drawn(plainRoom), 5, row20),
     "vacuum-eval: FILE:5: row 4 of the room has 20 symbols, as a room without its drawing, but "
     "the room is drawn; a room keeps one form",
     "PlainRowInDrawing"},
    {withLine(drawn(plainRoom), 1, std::string(60, '-')),
     "vacuum-eval: FILE:1: the border line has 60 characters; a drawing's border line is 62 '-'",
     "ShortBorder"},
    {withLine(drawn(plainRoom), 22, std::string(30, '-') + "+" + std::string(31, '-')),
     "vacuum-eval: FILE:22: column 31 of the border line is '+'; a drawing's border line is 62 "
     "'-'",
     "BrokenBorder"},
    {drawn(plainRoom).substr(0, 22 * 63 - 63),
     "vacuum-eval: FILE:1: the drawing starting here has no bottom border: a line of 62 '-' "
     "after its 20 rows",
     "NoBottomBorder"},
    {drawn(plainRoom).substr(63),
     "vacuum-eval: FILE:1: a row of a drawing without its border line above; a drawing starts "
     "with a line of 62 '-'",
     "NoTopBorder"},
    {withLine(drawn(plainRoom), 21, std::string(62, '-')) + "\n" + lines(plainRoom),
     "vacuum-eval: FILE:1: the drawing starting here has 19 rows between its border lines; a "
     "room has 20",
     "NineteenDrawnRows"},
    {drawn(plainRoom) + "# no blank line follows\n" + lines(plainRoom),
     "vacuum-eval: FILE:24: a blank line must separate rooms; the drawing above ends at its "
     "border on line 22",
     "NoBlankAfterDrawing"},
    {"# good first\n" + drawn(startRoom) + "\n" + lines(changed(plainRoom, 19, "." + row20)),
     "vacuum-eval: FILE:44: row 20 of the room has 21 symbols; a room row has 20, or 62 in a "
     "drawing",
     "FaultInSecondRoom"},
};

// GoogleTest finds this by the argument's namespace and prints the name for a failed case, instead
// of the bytes of the whole struct.
void PrintTo(const BadFile& bad, std::ostream* out) {
    *out << bad.name;
}

class RoomFileRefusal : public testing::TestWithParam<BadFile> {};

TEST_P(RoomFileRefusal, NamesFileLineAndFault) {
    const BadFile& bad = GetParam();
    const TempFolder folder;
    const std::string path = folder.write(bad.name + ".txt", bad.text);
    std::string expected = bad.message;
    // Every message in the table holds FILE. Without it find would return npos and replace would
    // throw.
    expected.replace(expected.find("FILE"), 4, path);

    RoomFileReader reader(path);
    FileRoom room;
    // Some files have good rooms before the fault, as in TwentyOneRows and FaultInSecondRoom, so
    // rooms are read until next returns false. If a bad file were accepted, the error would be
    // empty and the comparison would fail.
    while (reader.next(room)) {
    }
    EXPECT_EQ(reader.error(), expected);
}

INSTANTIATE_TEST_SUITE_P(BadFiles, RoomFileRefusal, testing::ValuesIn(badFiles),
                         [](const testing::TestParamInfo<BadFile>& test) {
                             // Names each test after its case rather than by its index, so a test
                             // keeps its name when cases are added above it.
                             return test.param.name;
                         });

}  // namespace
