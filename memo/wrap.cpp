#include "memo/wrap.h"

#include <algorithm>

#include "memo/display.h"
#include "memo/line_text.h"
#include "memo/line_transfer.h"
#include "memo/lines.h"
#include "memo/settings.h"
#include "memo/word_division.h"

namespace vellmora::memo {

std::uint8_t WrapMargin(const MemoRecord& m) {
    return std::min(m.Margin, Settings.MaxLineLength);
}

void WrapLine(EditState& edit, Tidy tidy) {
    MemoRecord& m = edit.Memo;
    if (AtLineLimit(m)) {
        edit.LastOpOk = false;
        return;
    }
    const platform::String orig = edit.LineBuf;
    const WordDivision division = DivideAtMargin(orig, WrapMargin(m));
    platform::String rest;
    if (m.IndentMode) rest.resize(LeadingBlanks(division.first));
    rest += division.rest;
    // The cursor stays on the same character: it keeps its distance from the line's end.
    const int col =
        std::max(1, static_cast<int>(rest.size()) - static_cast<int>(orig.size()) + m.CurCol);

    platform::String stored_rest = rest;
    TrimTrailingBlanks(stored_rest);
    const auto growth = static_cast<int>(division.first.size() + 2 + stored_rest.size()) -
                        static_cast<int>(orig.size());
    if (!HasRoom(m, static_cast<std::int16_t>(growth), edit.Pending())) {
        edit.LastOpOk = false;
        StoreLine(edit, Tidy::Yes);
        return;
    }

    // The line goes into the buffer as it stands and is broken where the rest begins; the break
    // drops the blanks before it. The text after the line thus moves once for the break, and
    // once more only for indentation put in front of the rest.
    StoreLine(edit, Tidy::Yes);
    const std::size_t rest_at = division.rest.data() - orig.data();  // 0-based, in orig
    // Neither the line limit nor the room can stop this break now: both were asked above.
    InsertLineBreak(edit, m.CurLine,
                    static_cast<std::uint8_t>(std::min(rest_at, edit.LineBuf.size()) + 1));
    LoadLine(edit, m.CurLine, tidy);  // the first part
    DrawCurrentLine(edit);
    GoToLine(edit, m.CurLine + 1, tidy);
    edit.LineBuf = rest;
    StoreLine(edit, Tidy::Yes);
    m.HorizOffset = 0;
    m.CurCol = static_cast<std::uint8_t>(col);
    edit.SavedCol = m.CurCol;
}

}  // namespace vellmora::memo
