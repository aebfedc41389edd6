#include "memo/word_division.h"

namespace vellmora::memo {

namespace {

// The character at 1-based col (1 to the line's length) is a blank.
bool BlankAt(std::string_view line, std::size_t col) {
    return line[col - 1] == ' ';
}

}  // namespace

WordDivision DivideAtMargin(std::string_view line, std::uint8_t margin) {
    const std::size_t n = line.size();
    if (n <= margin) return {line, {}};

    // The end of the word at or after the margin, or the last character before the margin when
    // the margin's column holds a blank.
    std::size_t i = margin;
    while (i <= n && !BlankAt(line, i))
        ++i;
    if (i > n) i = n;
    while (i > 0 && BlankAt(line, i))
        --i;

    if (i > margin) {
        // The word runs past the margin: it moves down whole, and the first part ends before the
        // blanks ahead of it (empty when only blanks come first). A word that begins the line has
        // nowhere to go and is cut at the margin.
        while (i > 0 && !BlankAt(line, i))
            --i;
        if (i == 0) {
            i = margin;
        } else {
            while (i > 0 && BlankAt(line, i))
                --i;
        }
    }

    std::size_t rest = i;  // 0-based: the first character after the first part
    while (rest < n && line[rest] == ' ')
        ++rest;
    return {line.substr(0, i), line.substr(rest)};
}

}  // namespace vellmora::memo
