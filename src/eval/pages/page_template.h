#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vacuum {

// A page's template: one HTML file kept as it is in the repository, with
// lines of markers where the writer puts the style and script every page
// shares (shared_page.css, shared_page.js), the page's data (one JSON
// object in an element of its own) and the page's own script.

// Tells whether text holds, from `at`, the part, square by square, so that
// it also counts as a constant expression under the sanitizers: for checking
// an embedded page at compile time.
constexpr bool holdsAt(std::string_view text, std::size_t at, std::string_view part) {
    if (at > text.size() || part.size() > text.size() - at) {
        return false;
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (text[at + i] != part[i]) {
            return false;
        }
    }
    return true;
}

// Tells whether a page's text holds part anywhere, as holdsAt compares.
constexpr bool pageHolds(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (holdsAt(text, at, part)) {
            return true;
        }
    }
    return false;
}

// The tags around a script, the page's own or the shared one, in a page.
inline constexpr std::string_view scriptOpen = "<script>";
inline constexpr std::string_view scriptClose = "</script>";

// The lines of a page's template that take the style and the script every
// page shares, in the head: the shared script runs before the page's own.
inline constexpr std::string_view sharedStyleMarker = "<!-- vacuum-page style -->";
inline constexpr std::string_view sharedScriptMarker = "<!-- vacuum-page script -->";

// Appends part of a page's template to out, with each line of
// sharedStyleMarker or sharedScriptMarker in it replaced by the shared style
// or script, each in its element.
void appendWithSharedParts(std::string& out, std::string_view part);

// Tells whether text holds the line where the page named `name` takes its
// `kind` ("data" or "script"): "<!-- vacuum-NAME KIND -->".
constexpr bool holdsMarker(std::string_view text, std::string_view name, std::string_view kind) {
    constexpr std::string_view open = "<!-- vacuum-";
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::size_t next = at + open.size();
        if (holdsAt(text, at, open) && holdsAt(text, next, name) &&
            holdsAt(text, next + name.size(), " ") && holdsAt(text, next + name.size() + 1, kind) &&
            holdsAt(text, next + name.size() + 1 + kind.size(), " -->")) {
            return true;
        }
    }
    return false;
}

// Tells whether the template and the script of the page named `name` can be
// put together: the template holds the page's data and script markers and
// both shared markers; the script holds neither "</" nor "<!--", either of
// which would end it or confuse the parser inside its element. For checking
// an embedded page at compile time.
constexpr bool pageFits(std::string_view html, std::string_view script, std::string_view name) {
    return holdsMarker(html, name, "data") && holdsMarker(html, name, "script") &&
           pageHolds(html, sharedStyleMarker) && pageHolds(html, sharedScriptMarker) &&
           !pageHolds(script, "</") && !pageHolds(script, "<!--");
}

// Where the page named NAME takes its data and script: the lines
// "<!-- vacuum-NAME data -->" and "<!-- vacuum-NAME script -->", and the
// element that holds the data, <script type="application/json"
// id="vacuum-NAME">.
struct PageMarkers {
    std::string data;
    std::string script;
    std::string dataOpen;
};

// Returns the markers of the page named `name`.
PageMarkers pageMarkers(std::string_view name);

// Returns the whole page named `name`: its template with the shared parts
// in, the data in its element at the data marker and the script in its own
// at the script marker. The data must be JSON that cannot end its element
// (appendJsonString writes such).
std::string filledPage(std::string_view html, std::string_view name, std::string_view data,
                       std::string_view script);

}  // namespace vacuum
