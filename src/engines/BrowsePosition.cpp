/*
 * Reads and writes the one text a browse tab keeps for its position. Reading splits the text at
 * the first occurrence of each fixed marker. Writing joins all three parts with both markers.
 */
#include "engines/BrowsePosition.h"

namespace vx {

namespace {
constexpr std::string_view kAfterCatalogue = "<::1::>";
constexpr std::string_view kAfterRoot = "<::2::>";
} // namespace

BrowsePosition BrowsePosition::parse(std::string_view text) {
    BrowsePosition at;
    const std::size_t first = text.find(kAfterCatalogue);
    if (first == std::string_view::npos) {
        at.catalogue = std::string(text);
        return at;
    }
    at.catalogue = std::string(text.substr(0, first));
    const std::string_view rest = text.substr(first + kAfterCatalogue.size());
    const std::size_t second = rest.find(kAfterRoot);
    if (second == std::string_view::npos) {
        at.root = std::string(rest);
        return at;
    }
    at.root = std::string(rest.substr(0, second));
    at.path = std::string(rest.substr(second + kAfterRoot.size()));
    return at;
}

std::string BrowsePosition::text() const {
    std::string out;
    // Both markers are written even when root and path are empty, so {} gives "<::1::><::2::>",
    // and parsing that text yields three empty parts again.
    out.reserve(catalogue.size() + kAfterCatalogue.size() + root.size() + kAfterRoot.size() + path.size());
    out += catalogue;
    out += kAfterCatalogue;
    out += root;
    out += kAfterRoot;
    out += path;
    return out;
}

} // namespace vx
