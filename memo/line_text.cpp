/*
 * Measures and edits one line held as a string, apart from the memo's buffer; columns count from
 * 1, indexes from 0.
 */
#include "memo/line_text.h"

#include <algorithm>

namespace vellmora::memo {

std::uint8_t LeadingBlanks(std::string_view line) {
    const std::size_t last = line.find_last_not_of(' ');
    if (last == std::string_view::npos) return 0;
    return static_cast<std::uint8_t>(line.find_first_not_of(' '));
}

// For "ab  cd" and col 5, the last non-blank before the column is at index 1, giving 4 - 2 = 2.
std::uint8_t BlanksBefore(std::string_view line, std::size_t col) {
    const std::size_t last = line.substr(0, col - 1).find_last_not_of(' ');
    return static_cast<std::uint8_t>(col - 1 - (last == std::string_view::npos ? 0 : last + 1));
}

void TrimTrailingBlanks(platform::String& line) {
    const std::size_t last = line.view().find_last_not_of(' ');
    line.resize(last == std::string_view::npos ? 0 : last + 1);
}

void InsertChars(platform::String& line, std::size_t index, std::string_view text) {
    // Built apart, so that line stays whole until both its halves are copied.
    platform::String joined(line.view().substr(0, index));
    joined += text;
    joined += line.view().substr(index);
    line = joined;
}

void EraseChars(platform::String& line, std::size_t index, std::size_t count) {
    // Keeps the unsigned subtraction below from wrapping.
    if (index >= line.size()) return;
    count = std::min(count, line.size() - index);
    // The tail is copied out first, as resize cuts it off.
    platform::String rest(line.view().substr(index + count));
    line.resize(index);
    line += rest;
}

}  // namespace vellmora::memo
