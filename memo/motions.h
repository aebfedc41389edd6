#pragma once

// Cursor and word motions on one line as the editor holds it: a line and a 1-based column in, the
// new column out. Only blanks (20h) separate words. No screen and no buffer are involved.

#include <cstdint>
#include <string_view>

namespace vellmora::memo {

// The column just after the line's last character (where End puts the cursor), at most 255.
std::uint8_t LineEndColumn(std::string_view line);

// From col (above 1): the first character of the word before the cursor, or column 1 when only
// blanks precede it.
std::uint8_t WordLeftColumn(std::string_view line, std::uint8_t col);

// From col (on the line): the first character of the next word, or just after the line's end.
std::uint8_t WordRightColumn(std::string_view line, std::uint8_t col);

// From col (on the line): the column after what deleting a word removes: the rest of the word
// under the cursor and the blanks after it, or, on a blank, the blanks up to the next word.
std::uint8_t WordDeleteEnd(std::string_view line, std::uint8_t col);

// The first tab stop after col; stops lie at columns 1, tab_size + 1, 2 * tab_size + 1, ...
// (tab_size at least 1). Can lie beyond the columns a line has.
int NextTabStop(std::uint8_t col, std::uint8_t tab_size);

}  // namespace vellmora::memo
