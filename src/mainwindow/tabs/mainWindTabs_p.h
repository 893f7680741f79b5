#pragma once
// What the files of mainWindTabs share (the class's member functions are defined across
// them, one file per job): the tab kinds the strip carries and the small text tests the
// handlers make. Never include from outside src/mainwindow/tabs/.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vx::tabs {

inline constexpr const char* kKindSearch = "search";
inline constexpr const char* kKindBrowse = "browse";

inline bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlankChar(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankChar(s.back()))
        s.remove_suffix(1);
    return s;
}

inline bool blank(std::string_view s) { return trimmed(s).empty(); }

inline bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

inline std::vector<std::string> split(std::string_view text, std::string_view by) {
    std::vector<std::string> fields;
    if (by.empty()) {
        fields.emplace_back(text);
        return fields;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(by, start);
        if (at == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, at - start));
        start = at + by.size();
    }
}

inline bool isDivider(std::string_view s) { return s == ":" || s == "\\" || s == "/"; }

} // namespace vx::tabs
