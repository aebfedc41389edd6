#include "memo/record.h"

#include <algorithm>
#include <cstring>

#include "memo/scan.h"
#include "memo/settings.h"

namespace vellmora::memo {

void InitMemo(MemoRecord& m, const MemoOptions& options) {
    m.WinLeft = options.WinLeft;
    m.WinTop = options.WinTop;
    m.WinRight = options.WinRight;
    m.WinBottom = options.WinBottom;
    m.NormalAttr = options.NormalAttr;
    m.CtrlAttr = options.CtrlAttr;
    m.InsertMode = options.InsertMode;
    m.IndentMode = options.IndentMode;
    m.WordWrap = options.WordWrap;
    m.TabSize = options.TabSize;
    m.HelpIndex = options.HelpIndex;
    m.ReadOnly = false;
    // Only an explicit margin is capped here; the window's width is taken whole, so columns 1 to
    // 80 give 80.
    m.Margin = options.Margin == 0
                   ? static_cast<std::uint8_t>(options.WinRight - options.WinLeft + 1)
                   : std::min(options.Margin, Settings.MaxLineLength);
    m.MaxLines = options.MaxLines > 0 ? options.MaxLines : std::int16_t{32767};
    InitMemoText(m, options.BufSize, options.Buffer);
}

void InitMemoText(MemoRecord& m, std::uint16_t buf_size, std::uint8_t* buffer) {
    m.Buffer = buffer;
    m.BufSize = buf_size;
    m.Modified = false;
    m.CurLine = m.TopLine = m.CacheLine = 1;
    m.CurLineStart = m.TopLineStart = m.CachePos = 1;
    m.CurCol = 1;
    m.HorizOffset = 0;

    const auto* end = static_cast<const std::uint8_t*>(std::memchr(buffer, kEndOfText, buf_size));
    if (!end || end == buffer) {
        m.TextLen = 1;
        m.LineCount = 1;
        ByteAt(m, 1) = kEndOfText;
        return;
    }
    m.TextLen = static_cast<std::uint16_t>(end - buffer + 1);
    m.LineCount = static_cast<std::int16_t>(1 + CountPairs(buffer, m.TextLen - 1u));
}

}  // namespace vellmora::memo
