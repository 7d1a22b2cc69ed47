/*
 * Assembles finished HTML pages from a template by swapping marker comments for real content.
 * filledPage builds a page in one go from strings, while a writer that streams its page can call
 * appendWithSharedParts and pageMarkers itself. Shared style and script go in first, then the
 * page's data, then its own script.
 */
#include "page_template.h"

#include <algorithm>

#include "shared_page_assets.h"

namespace vacuum {

namespace {

// Inside a style or script element either would end it or confuse the parser.
static_assert(!pageHolds(sharedPageStyle, "</"), "the shared style must not hold \"</\"");
static_assert(!pageHolds(sharedPageScript, "</"), "the shared script must not hold \"</\"");
static_assert(!pageHolds(sharedPageScript, "<!--"), "the shared script must not hold \"<!--\"");

}  // namespace

void appendWithSharedParts(std::string& out, std::string_view part) {
    for (;;) {
        const std::size_t style = part.find(sharedStyleMarker);
        const std::size_t script = part.find(sharedScriptMarker);
        // npos is the largest size, so the minimum picks the nearer marker, and is npos only when
        // neither is left.
        const std::size_t marker = std::min(style, script);
        if (marker == std::string_view::npos) {
            out += part;
            return;
        }
        out += part.substr(0, marker);
        if (marker == style) {
            out += "<style>";
            out += sharedPageStyle;
            out += "</style>";
            part.remove_prefix(marker + sharedStyleMarker.size());
        } else {
            out += scriptOpen;
            out += sharedPageScript;
            out += scriptClose;
            part.remove_prefix(marker + sharedScriptMarker.size());
        }
    }
}

PageMarkers pageMarkers(std::string_view name) {
    const std::string page(name);
    return {"<!-- vacuum-" + page + " data -->", "<!-- vacuum-" + page + " script -->",
            R"(<script type="application/json" id="vacuum-)" + page + "\">"};
}

std::string filledPage(std::string_view html, std::string_view name, std::string_view data,
                       std::string_view script) {
    // The template must hold both of the page's markers, which pageFits can check at compile time;
    // with one absent, find gives npos and replace throws std::out_of_range.
    const PageMarkers markers = pageMarkers(name);
    std::string page;
    appendWithSharedParts(page, html);
    const std::size_t at = page.find(markers.data);
    page.replace(at, markers.data.size(),
                 markers.dataOpen + std::string(data) + std::string(scriptClose));
    // Searched afresh because inserting the data has shifted what follows it.
    const std::size_t scriptAt = page.find(markers.script);
    page.replace(scriptAt, markers.script.size(),
                 std::string(scriptOpen) + std::string(script) + std::string(scriptClose));
    return page;
}

}  // namespace vacuum
