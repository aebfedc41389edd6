#include "memo/motions.h"

#include <algorithm>

namespace vellmora::memo {

namespace {

// The character at 1-based col, as the motions read it: a column past the end reads as a blank.
bool BlankAt(std::string_view line, int col) {
    return col > static_cast<int>(line.size()) || line[static_cast<std::size_t>(col - 1)] == ' ';
}

}  // namespace

std::uint8_t LineEndColumn(std::string_view line) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(line.size() + 1, 255));
}

std::uint8_t WordLeftColumn(std::string_view line, std::uint8_t col) {
    int c = col - 1;
    while (c >= 1 && BlankAt(line, c))
        --c;
    while (c >= 1 && !BlankAt(line, c))
        --c;
    return static_cast<std::uint8_t>(c + 1);
}

std::uint8_t WordRightColumn(std::string_view line, std::uint8_t col) {
    const int size = static_cast<int>(line.size());
    int c = col + 1;
    while (c <= size && !BlankAt(line, c))
        ++c;
    while (c <= size && BlankAt(line, c))
        ++c;
    return static_cast<std::uint8_t>(std::min(c, 255));
}

std::uint8_t WordDeleteEnd(std::string_view line, std::uint8_t col) {
    const int size = static_cast<int>(line.size());
    int j = col;
    while (j <= size && !BlankAt(line, j))
        ++j;
    while (j <= size && BlankAt(line, j))
        ++j;
    return static_cast<std::uint8_t>(std::min(j, 255));
}

int NextTabStop(std::uint8_t col, std::uint8_t tab_size) {
    return tab_size * ((col - 1) / tab_size + 1) + 1;
}

}  // namespace vellmora::memo
