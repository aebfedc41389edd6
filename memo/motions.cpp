#include "memo/motions.h"

#include <algorithm>

namespace vellmora::memo {

namespace {

// The character at 1-based col, as the motions read it: a column past the end reads as a blank.
bool BlankAt(std::string_view line, int col) {
    return col > static_cast<int>(line.size()) || line[static_cast<std::size_t>(col - 1)] == ' ';
}

// The column after the word at from (from included) and the blanks behind it, at most 255.
std::uint8_t PastWordAndBlanks(std::string_view line, int from) {
    const int size = static_cast<int>(line.size());
    int c = from;
    while (c <= size && !BlankAt(line, c))
        ++c;
    while (c <= size && BlankAt(line, c))
        ++c;
    return static_cast<std::uint8_t>(std::min(c, 255));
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
    return PastWordAndBlanks(line, col + 1);
}

std::uint8_t WordDeleteEnd(std::string_view line, std::uint8_t col) {
    return PastWordAndBlanks(line, col);
}

int NextTabStop(std::uint8_t col, std::uint8_t tab_size) {
    return tab_size * ((col - 1) / tab_size + 1) + 1;
}

}  // namespace vellmora::memo
