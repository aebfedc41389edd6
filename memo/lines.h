#pragma once

// The buffer-level line operations on which all editing rests. Lines are found by walking from
// the line-position cache (CacheLine, CachePos), so stepping from one line to the next costs the
// bytes of one line; there is no per-line index and no copy of the text.

#include <cstdint>

#include "memo/edit_state.h"
#include "memo/record.h"
#include "platform/bounded_string.h"

namespace vellmora::memo {

// Position of the first byte of line (1 to LineCount); moves the cache there.
std::uint16_t LineStart(MemoRecord& m, std::int16_t line);

// Bytes of the line without its CR LF or the end-of-text byte; 0 past LineCount.
std::uint16_t LineLength(MemoRecord& m, std::int16_t line);

// The line's first 255 bytes at most; empty past LineCount.
void GetMemoLine(MemoRecord& m, std::int16_t line, platform::String& s);

// True when the text can grow by wanted bytes on top of pending ones and still leave two bytes of
// the buffer free; otherwise reports kBufferFull.
bool HasRoom(const MemoRecord& m, std::int16_t wanted, std::int16_t pending);

// True, after reporting kLineLimitReached, when no line may be added.
bool AtLineLimit(const MemoRecord& m);

// Splits line before col (at most its length + 1) with a CR LF; the blanks just before the split
// are dropped. False, with the text unchanged, at the line limit or without room.
bool InsertLineBreak(EditState& edit, std::int16_t line, std::uint8_t col);

// Removes line (before the last) and its CR LF.
void DeleteLine(EditState& edit, std::int16_t line);

// Appends line (2 to LineCount) to the line before it; the cache goes to that line.
void JoinLine(EditState& edit, std::int16_t line);

// The same with one blank between the two in place of their CR LF: the text shrinks on the way.
void JoinLineWithBlank(EditState& edit, std::int16_t line);

}  // namespace vellmora::memo
