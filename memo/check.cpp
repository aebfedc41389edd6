/*
 * Walks the text once, noting where its lines start, then holds the record's line count and its
 * remembered line and position pairs against those starts. CheckEditCall runs that walk before its
 * own comparisons, so window, column and length are looked at only in a record that agrees with
 * its text.
 */
#include "memo/check.h"

#include <vector>

#include "memo/settings.h"

namespace vellmora::memo {

namespace {

std::string At(const char* what, std::uint32_t pos) {
    return std::string(what) + " at position " + std::to_string(pos);
}

std::string CheckLineField(const char* name, std::int32_t line, std::uint32_t pos,
                           const std::vector<std::uint16_t>& starts) {
    if (line < 1 || line > static_cast<std::int32_t>(starts.size()))
        return std::string(name) + " line " + std::to_string(line) + " is not a line of the text";
    if (starts[line - 1] != pos)
        return std::string(name) + " line " + std::to_string(line) + " starts at " +
               std::to_string(starts[line - 1]) + ", not at " + std::to_string(pos);
    return {};
}

}  // namespace

std::string CheckMemoText(const MemoRecord& m) {
    if (!m.Buffer) return "no buffer";
    if (m.TextLen < 1 || m.TextLen > m.BufSize)
        return "TextLen " + std::to_string(m.TextLen) + " outside 1.." + std::to_string(m.BufSize);

    std::vector<std::uint16_t> starts{1};
    for (std::uint32_t pos = 1; pos <= m.TextLen; ++pos) {
        const std::uint8_t byte = ByteAt(m, pos);
        if (byte == kEndOfText && pos != m.TextLen) return At("1Ah before the end", pos);
        if (byte == kLF) {
            // Testing pos first keeps ByteAt from being asked for position 0.
            if (pos == 1 || ByteAt(m, pos - 1) != kCR) return At("0Ah without 0Dh", pos);
            starts.push_back(static_cast<std::uint16_t>(pos + 1));
        }
    }
    if (ByteAt(m, m.TextLen) != kEndOfText) return At("no 1Ah", m.TextLen);
    if (m.LineCount != static_cast<std::int32_t>(starts.size()))
        return "LineCount " + std::to_string(m.LineCount) + " for " +
               std::to_string(starts.size()) + " lines";

    for (const std::string& fault : {CheckLineField("cache", m.CacheLine, m.CachePos, starts),
                                     CheckLineField("cursor", m.CurLine, m.CurLineStart, starts),
                                     CheckLineField("top", m.TopLine, m.TopLineStart, starts)}) {
        if (!fault.empty()) return fault;
    }
    return {};
}

std::string CheckEditCall(const EditState& edit, std::uint16_t text_limit) {
    const MemoRecord& m = edit.Memo;
    if (std::string fault = CheckMemoText(m); !fault.empty()) return fault;
    if (m.CurLine < m.TopLine || m.CurLine > LastWindowLine(m))
        return "cursor line " + std::to_string(m.CurLine) + " out of the window from line " +
               std::to_string(m.TopLine);
    if (m.CurCol < 1) return "cursor column 0";
    if (edit.LineBuf.size() > Settings.MaxLineLength && !edit.LineUnsplit)
        return "LineBuf holds " + std::to_string(edit.LineBuf.size()) + " characters";
    // Pending is negative when the line has become shorter. With TextLen 100, LineBuf at 12
    // characters and SavedLine at 10, the sum is 102.
    if (m.TextLen + edit.Pending() > text_limit)
        return "the text with LineBuf takes " + std::to_string(m.TextLen + edit.Pending()) +
               " bytes, more than " + std::to_string(text_limit);
    return {};
}

}  // namespace vellmora::memo
