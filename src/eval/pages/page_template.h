#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vacuum {

// A page's template: one HTML file kept as it is in the repository, with
// lines of markers where the writer puts the style and script every page
// shares (shared_page.css, shared_page.js), the page's data (one JSON
// object in an element of its own) and the page's own script.

// Tells whether a page's text holds part, square by square, so that it also
// counts as a constant expression under the sanitizers: for checking an
// embedded page at compile time.
constexpr bool pageHolds(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        std::size_t same = 0;
        while (same < part.size() && text[at + same] == part[same]) {
            ++same;
        }
        if (same == part.size()) {
            return true;
        }
    }
    return false;
}

// The lines of a page's template that take the style and the script every
// page shares, in the head: the shared script runs before the page's own.
inline constexpr std::string_view sharedStyleMarker = "<!-- vacuum-page style -->";
inline constexpr std::string_view sharedScriptMarker = "<!-- vacuum-page script -->";

// Appends part of a page's template to out, with each line of
// sharedStyleMarker or sharedScriptMarker in it replaced by the shared style
// or script, each in its element.
void appendWithSharedParts(std::string& out, std::string_view part);

// Where a page of its own (the page named NAME) takes its data and script:
// the lines "<!-- vacuum-NAME data -->" and "<!-- vacuum-NAME script -->",
// and the element <script type="application/json" id="vacuum-NAME"> that
// holds the data.
struct PageMarkers {
    std::string_view data;
    std::string_view script;
    std::string_view dataOpen;
};

// Tells whether a page's template and its script can be put together: the
// template holds the markers and both shared markers; the script holds
// neither "</" nor "<!--", either of which would end it or confuse the
// parser inside its element. For checking an embedded page at compile time.
constexpr bool pageFits(std::string_view html, std::string_view script,
                        const PageMarkers& markers) {
    return pageHolds(html, markers.data) && pageHolds(html, markers.script) &&
           pageHolds(html, sharedStyleMarker) && pageHolds(html, sharedScriptMarker) &&
           !pageHolds(script, "</") && !pageHolds(script, "<!--");
}

// Returns the whole page: the template with the shared parts in, the data
// in its element at the data marker and the script in its own at the script
// marker. The data must be JSON that cannot end its element (appendJsonString
// writes such).
std::string filledPage(std::string_view html, const PageMarkers& markers, std::string_view data,
                       std::string_view script);

}  // namespace vacuum
