#include "memo/record.h"

#include <algorithm>
#include <cstring>

#include "memo/scan.h"
#include "memo/settings.h"

namespace vellmora::memo {

void InitMemo(MemoRecord& m, std::uint8_t win_left, std::uint8_t win_top, std::uint8_t win_right,
              std::uint8_t win_bottom, TextAttr normal_attr, TextAttr ctrl_attr, bool insert_mode,
              bool indent_mode, bool word_wrap, std::uint8_t tab_size, std::uint16_t help_index,
              std::uint8_t margin, std::int16_t max_lines, std::uint16_t buf_size,
              std::uint8_t* buffer) {
    m.WinLeft = win_left;
    m.WinTop = win_top;
    m.WinRight = win_right;
    m.WinBottom = win_bottom;
    m.NormalAttr = normal_attr;
    m.CtrlAttr = ctrl_attr;
    m.InsertMode = insert_mode;
    m.IndentMode = indent_mode;
    m.WordWrap = word_wrap;
    m.TabSize = tab_size;
    m.HelpIndex = help_index;
    m.ReadOnly = false;
    m.Margin = margin == 0 ? static_cast<std::uint8_t>(win_right - win_left + 1)
                           : std::min(margin, MaxLineLength);
    m.MaxLines = max_lines > 0 ? max_lines : std::int16_t{32767};
    InitMemoText(m, buf_size, buffer);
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
    m.LineCount = 1;
    for (const std::uint8_t* pair = FindPair(buffer, end); pair; pair = FindPair(pair + 2, end))
        ++m.LineCount;
}

}  // namespace vellmora::memo
