#include "memo/lines.h"

#include <algorithm>
#include <cstring>

#include "memo/scan.h"
#include "memo/settings.h"

namespace vellmora::memo {

namespace {

void MarkChanged(EditState& edit) {
    edit.Memo.Modified = true;
    edit.TextChanged = true;
}

// Moves the bytes from position from through the end-of-text byte so that they begin at to.
void MoveTail(const MemoRecord& m, std::uint16_t from, std::uint16_t to) {
    std::memmove(BytesAt(m, to), BytesAt(m, from), std::size_t{m.TextLen} - from + 1);
}

// Puts joint (at most two bytes) in the place of the CR LF that ends the line before line, so
// that line is appended to it. The cache goes to the joined line.
void Join(EditState& edit, std::int16_t line, std::string_view joint) {
    MemoRecord& m = edit.Memo;
    if (line < 2 || line > m.LineCount) return;
    const std::uint16_t start = LineStart(m, line);
    LineStart(m, static_cast<std::int16_t>(line - 1));  // the cache stays true across the move
    const auto joint_at = static_cast<std::uint16_t>(start - 2);
    std::copy(joint.begin(), joint.end(), BytesAt(m, joint_at));
    MoveTail(m, start, static_cast<std::uint16_t>(joint_at + joint.size()));
    --m.LineCount;
    m.TextLen = static_cast<std::uint16_t>(m.TextLen - 2 + joint.size());
    MarkChanged(edit);
}

}  // namespace

std::uint16_t LineStart(MemoRecord& m, std::int16_t line) {
    if (line <= 1) {
        m.CacheLine = 1;
        m.CachePos = 1;
        return 1;
    }
    // A line past the last one leaves the cache on the last line, which is still a true start.
    while (m.CacheLine < line) {
        const std::uint8_t* pair = FindPair(BytesAt(m, m.CachePos), BytesAt(m, m.TextLen));
        if (!pair) break;
        m.CachePos = static_cast<std::uint16_t>(PositionOf(m, pair) + 2);
        ++m.CacheLine;
    }
    // The line before CacheLine begins after the last pair ahead of the one that ends it.
    while (m.CacheLine > line) {
        const std::uint8_t* pair = FindPairBack(m.Buffer, BytesAt(m, m.CachePos - 2));
        m.CachePos = pair ? static_cast<std::uint16_t>(PositionOf(m, pair) + 2) : 1;
        --m.CacheLine;
    }
    return m.CachePos;
}

std::uint16_t LineLength(MemoRecord& m, std::int16_t line) {
    if (line > m.LineCount) return 0;
    const std::uint16_t start = LineStart(m, line);
    const std::uint8_t* pair = FindPair(BytesAt(m, start), BytesAt(m, m.TextLen));
    return static_cast<std::uint16_t>((pair ? PositionOf(m, pair) : m.TextLen) - start);
}

void GetMemoLine(MemoRecord& m, std::int16_t line, platform::String& s) {
    const std::uint16_t length = LineLength(m, line);  // leaves the cache on the line
    s.assign({reinterpret_cast<const char*>(BytesAt(m, m.CachePos)),
              std::min<std::size_t>(length, s.capacity)});
}

bool HasRoom(const MemoRecord& m, std::int16_t wanted, std::int16_t pending) {
    if (std::int32_t{m.BufSize} >= std::int32_t{m.TextLen} + 2 + wanted + pending) return true;
    ReportMemoError(m, kBufferFull);
    return false;
}

bool AtLineLimit(const MemoRecord& m) {
    if (m.LineCount < m.MaxLines) return false;
    ReportMemoError(m, kLineLimitReached);
    return true;
}

bool InsertLineBreak(EditState& edit, std::int16_t line, std::uint8_t col) {
    MemoRecord& m = edit.Memo;
    if (AtLineLimit(m)) return false;
    const auto pos = static_cast<std::uint16_t>(LineStart(m, line) + col - 1);
    // The scan can pass the line's start only into the LF before it, which is no blank.
    std::uint16_t first_blank = pos;
    while (first_blank > 1 && ByteAt(m, first_blank - 1) == ' ')
        --first_blank;
    const auto growth = static_cast<std::int16_t>(2 - (pos - first_blank));
    if (!HasRoom(m, growth, edit.Pending())) return false;

    MoveTail(m, pos, static_cast<std::uint16_t>(first_blank + 2));
    ByteAt(m, first_blank) = kCR;
    ByteAt(m, first_blank + 1) = kLF;
    ++m.LineCount;
    m.TextLen = static_cast<std::uint16_t>(m.TextLen + growth);
    MarkChanged(edit);
    return true;
}

void DeleteLine(EditState& edit, std::int16_t line) {
    MemoRecord& m = edit.Memo;
    if (line >= m.LineCount) return;  // the last line has no CR LF to go with it
    const std::uint16_t start = LineStart(m, line);
    const auto removed = static_cast<std::uint16_t>(LineLength(m, line) + 2);
    MoveTail(m, static_cast<std::uint16_t>(start + removed), start);
    --m.LineCount;
    m.TextLen = static_cast<std::uint16_t>(m.TextLen - removed);
    MarkChanged(edit);
}

void JoinLine(EditState& edit, std::int16_t line) {
    Join(edit, line, {});
}

void JoinLineWithBlank(EditState& edit, std::int16_t line) {
    Join(edit, line, " ");
}

}  // namespace vellmora::memo
