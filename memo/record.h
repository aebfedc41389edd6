#pragma once

// The memo record: everything the editor knows about one text in a caller's buffer shown in one
// screen window. The record outlives an edit call, so a caller can keep several memos and come
// back to each at its own cursor position.
//
// The text format in the buffer: lines separated by CR LF, the last line followed by one 1Ah,
// which stands at position TextLen; 0Ah occurs only as the second byte of a CR LF pair. Bytes
// after TextLen are free space. The empty text is the single byte 1Ah.

#include <cstdint>

#include "platform/screen.h"
#include "platform/text_codes.h"

namespace vellmora::memo {

using platform::TextAttr;

using platform::kCR;
using platform::kEndOfText;
using platform::kLF;

struct MemoRecord {
    std::uint8_t WinLeft = 1;  // window corners, absolute 1-based screen positions
    std::uint8_t WinTop = 1;
    std::uint8_t WinRight = 1;
    std::uint8_t WinBottom = 1;
    std::uint8_t* Buffer = nullptr;  // the caller's; never allocated or freed here
    std::uint16_t BufSize = 0;       // capacity of Buffer, at least 3
    std::int16_t MaxLines = 0;       // limit on LineCount when lines are added
    std::uint16_t TextLen = 0;       // bytes in use, the end-of-text byte included
    std::int16_t LineCount = 0;      // 1 + the CR LF pairs of the text
    std::int16_t TopLine = 0;        // line shown in the window's first row
    std::uint16_t TopLineStart = 0;  // position of TopLine's first byte
    std::int16_t CurLine = 0;        // line that holds the cursor
    std::uint16_t CurLineStart = 0;  // position of CurLine's first byte
    std::uint8_t CurCol = 0;         // cursor column, may lie beyond the end of the line
    std::uint8_t HorizOffset = 0;    // columns scrolled out of view on the left
    std::int16_t CacheLine = 0;      // line-position cache: a line number ...
    std::uint16_t CachePos = 0;      // ... and the position of its first byte
    TextAttr NormalAttr = 0x07;      // text in the window
    TextAttr CtrlAttr = 0x07;        // control characters (no mcCtrlChar while equal to NormalAttr)
    bool InsertMode = false;
    bool IndentMode = false;
    bool ReadOnly = false;  // set by each edit call
    bool WordWrap = false;
    bool Modified = false;  // differs from what was last loaded or saved
    std::uint8_t TabSize = 1;
    std::uint8_t Margin = 1;      // right margin for word wrap and reformatting
    std::uint16_t HelpIndex = 0;  // handed to the help hook
};

// The window's size in cells, and the line its last row shows.
inline int WindowWidth(const MemoRecord& m) {
    return m.WinRight - m.WinLeft + 1;
}
inline int WindowHeight(const MemoRecord& m) {
    return m.WinBottom - m.WinTop + 1;
}
inline int LastWindowLine(const MemoRecord& m) {
    return m.TopLine + WindowHeight(m) - 1;
}

// Positions are 1-based, as everywhere in the memo editor: position 1 is Buffer[0]. These three
// are the only places that turn positions into addresses and back.
inline std::uint8_t& ByteAt(const MemoRecord& m, std::uint32_t pos) {
    return m.Buffer[pos - 1];
}
inline std::uint8_t* BytesAt(const MemoRecord& m, std::uint32_t pos) {
    return m.Buffer + pos - 1;
}
inline std::uint16_t PositionOf(const MemoRecord& m, const std::uint8_t* byte) {
    return static_cast<std::uint16_t>(byte - m.Buffer + 1);
}

// What InitMemo sets a record up with, written with designated initializers:
// InitMemo(m, {.WinLeft = 1, .WinTop = 2, ..., .BufSize = size, .Buffer = buffer}).
struct MemoOptions {
    std::uint8_t WinLeft = 1;
    std::uint8_t WinTop = 1;
    std::uint8_t WinRight = 1;
    std::uint8_t WinBottom = 1;
    TextAttr NormalAttr = 0x07;
    TextAttr CtrlAttr = 0x07;
    bool InsertMode = false;
    bool IndentMode = false;
    bool WordWrap = false;
    std::uint8_t TabSize = 8;  // at least 1
    std::uint16_t HelpIndex = 0;
    std::uint8_t Margin = 0;    // 0: the window's width; otherwise held to MaxLineLength
    std::int16_t MaxLines = 0;  // 0 or less: 32,767
    std::uint16_t BufSize = 0;  // at least 3
    std::uint8_t* Buffer = nullptr;
};

// Sets up a record on a window and a buffer; ReadOnly goes off. Ends with InitMemoText.
void InitMemo(MemoRecord& m, const MemoOptions& options);

// Takes the buffer's contents as the text: it ends at the first 1Ah within BufSize bytes; a buffer
// without one, or starting with one, holds the empty text (its first byte becomes 1Ah). The cursor,
// the view and the cache go to line 1, column 1; the text counts as unmodified.
void InitMemoText(MemoRecord& m, std::uint16_t buf_size, std::uint8_t* buffer);

}  // namespace vellmora::memo
