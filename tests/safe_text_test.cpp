// Texts from outside made safe to show: every control or formatting
// character and every byte that is not UTF-8 becomes a visible escape, and
// the rest stays as it is; and CSV text cells made inert for a spreadsheet.

#include "safe_text.h"

#include <gtest/gtest.h>

#include <string>

#include "csv.h"

using namespace vacuum;

namespace {

// The two results differ only for tabs and line ends, which `safeLines` keeps and `safeText`
// escapes.
struct Case {
    std::string text;
    std::string safe;   // by safeText
    std::string lines;  // by safeLines
    std::string name;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as `Case`.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case cases[] = {
    {"plain text, a\\b 'q' \"x\" {}", "plain text, a\\b 'q' \"x\" {}",
     "plain text, a\\b 'q' \"x\" {}", "PlainAsciiStays"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa7\xb9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa7\xb9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa7\xb9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "Utf8Stays"},
    {"\x1b[31mred\x1b[0m\x1b]0;title\x07", "\\x1b[31mred\\x1b[0m\\x1b]0;title\\x07",
     "\\x1b[31mred\\x1b[0m\\x1b]0;title\\x07", "EscapeSequences"},
    {std::string("row\rforged\bx\x7f\0z", 15), "row\\x0dforged\\x08x\\x7f\\x00z",
     "row\\x0dforged\\x08x\\x7f\\x00z", "ControlCharacters"},
    {"a\tb\nc", "a\\x09b\\x0ac", "a\tb\nc", "TabsAndLinesKeptOnlyByLines"},
    {"\xc2\x85\xc2\x9b[1m", "\\x85\\x9b[1m", "\\x85\\x9b[1m", "C1Controls"},
    {"ok \xe2\x80\xae"
     "cod.exe\xe2\x80\xac \xe2\x81\xa6x\xe2\x81\xa9",
     "ok \\u202ecod.exe\\u202c \\u2066x\\u2069", "ok \\u202ecod.exe\\u202c \\u2066x\\u2069",
     "BidirectionalOverridesAndIsolates"},
    {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c\xe2\x80\x8b\xef\xbb\xbf\xc2\xad",
     "\\u200e\\u200f\\u061c\\u200b\\ufeff\\u00ad", "\\u200e\\u200f\\u061c\\u200b\\ufeff\\u00ad",
     "MarksAndInvisibleCharacters"},
    {"a\xe2\x80\xa8"
     "b\xe2\x80\xa9"
     "c",
     "a\\u2028b\\u2029c", "a\\u2028b\\u2029c", "Separators"},
    {"tag\xf3\xa0\x80\x81\xf3\xa0\x81\xa1", "tag\\U000e0001\\U000e0061",
     "tag\\U000e0001\\U000e0061", "TagCharacters"},
    {"bad\xff\xc3(\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80 end\xe2\x82",
     "bad\\xff\\xc3(\\xed\\xa0\\x80\\xc0\\xaf\\xf4\\x90\\x80\\x80 end\\xe2\\x82",
     "bad\\xff\\xc3(\\xed\\xa0\\x80\\xc0\\xaf\\xf4\\x90\\x80\\x80 end\\xe2\\x82", "NotUtf8"},
};

class SafeText : public testing::TestWithParam<Case> {};

TEST_P(SafeText, EscapesWhatCouldChangeWhatIsShown) {
    EXPECT_EQ(safeText(GetParam().text), GetParam().safe);
    EXPECT_EQ(safeLines(GetParam().text), GetParam().lines);
    // Holds because a backslash is left as it is; were it escaped, a second pass would change
    // every escape made by the first.
    EXPECT_EQ(safeText(GetParam().safe), GetParam().safe) << "a safe text stays as it is";
}

INSTANTIATE_TEST_SUITE_P(Texts, SafeText, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& tested) {
                             return tested.param.name;
                         });

TEST(CsvTextField, QuotesWhereNeededAndMakesFormulasInert) {
    struct Field {
        std::string text;
        std::string field;
    };
    // A comma or quote puts the field in quotes, with inner quotes doubled. A leading =, +, - or @
    // also gets an apostrophe in front and is quoted even without a comma, so +1 becomes "'+1".
    // Only the first character counts for this: a=b stays bare.
    const Field fields[] = {
        {"bfs", "bfs"},
        {"John Doe", "John Doe"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"a=b", "a=b"},
        {"'quoted", "'quoted"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(csvTextField(f.text), f.field);
    }
}

}  // namespace
