// Filling a page's template: the markers it must hold, and the shared parts,
// the data and the script put in their places.

#include "page_template.h"

#include <gtest/gtest.h>

#include <string>

using namespace vacuum;

namespace {

// constexpr, so that the static_assert below can read it. The vacuum-page markers stand for the
// parts that pages share; the vacuum-tiny ones are matched by the page's name.
constexpr std::string_view frame =
    "<head>\n<!-- vacuum-page style -->\n<!-- vacuum-page script -->\n</head>\n"
    "<!-- vacuum-tiny data -->\n<!-- vacuum-tiny script -->\n";

// Checked at compile time, as each page's own template is.
static_assert(pageFits(frame, "run();", "tiny"));

TEST(PageFits, NeedsEachMarkerAndAScriptThatCannotEndItsElement) {
    struct Case {
        std::string_view html;
        std::string_view script;
        std::string_view name;
        bool fits;
        const char* what;
    };
    // Held in strings that outlive the cases, whose html is a view.
    const std::string noData =
        "<!-- vacuum-page style --><!-- vacuum-page script -->"
        "<!-- vacuum-tiny script -->";
    const std::string noShared =
        "<!-- vacuum-page style --><!-- vacuum-tiny data -->"
        "<!-- vacuum-tiny script -->";
    // tin is the start of tiny, yet it has to fail: a marker is matched with the whole name.
    const Case cases[] = {
        {frame, "run();", "tiny", true, "every marker"},
        {frame, "run();", "tin", false, "another page's markers"},
        {noData, "run();", "tiny", false, "no data marker"},
        {noShared, "run();", "tiny", false, "no shared script marker"},
        {frame, "x = '</script>';", "tiny", false, "a script that would end its element"},
        {frame, "x = '<!--';", "tiny", false, "a script that opens a comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pageFits(c.html, c.script, c.name), c.fits);
    }
}

TEST(FilledPage, PutsTheSharedPartsTheDataAndTheScriptInTheirPlaces) {
    const std::string page = filledPage(frame, "tiny", R"({"a":1})", "run();");
    std::string shared;
    // The expected text comes from the function itself, so the test holds when the shared styles
    // or scripts change; the last two checks see that it is wrapped in a style and a script
    // element.
    appendWithSharedParts(shared, "<!-- vacuum-page style -->\n<!-- vacuum-page script -->");
    EXPECT_EQ(page, "<head>\n" + shared + "\n</head>\n" +
                        R"(<script type="application/json" id="vacuum-tiny">{"a":1}</script>)" +
                        "\n<script>run();</script>\n");
    EXPECT_TRUE(shared.starts_with("<style>")) << shared.substr(0, 20);
    // The line break between the two markers has to survive.
    EXPECT_NE(shared.find("</style>\n<script>"), std::string::npos);
}

}  // namespace
