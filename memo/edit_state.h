#pragma once

// The state of one edit call: the cursor's line as it is being edited, what the loop needs from one
// turn to the next, and the screen state to put back at the end. It exists only while an edit call
// runs (or while a test or benchmark stands in for one); the record keeps what outlives the call.

#include <cstdint>
#include <string_view>

#include "keycmd/commands.h"
#include "memo/record.h"
#include "platform/bounded_string.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace vellmora::memo {

// Whether a line transfer drops the line's trailing blanks and holds it to MaxLineLength (all
// ordinary editing) or keeps both (reformatting).
enum class Tidy : bool { No, Yes };

// What an edit call finds on the screen and puts back when it ends.
struct SavedScreen {
    std::uint8_t CursorX = 1, CursorY = 1;
    platform::CursorShape Shape = platform::CursorShape::Normal;
    bool BreakCheck = true;
    bool PointerShown = false;
};

struct EditState {
    explicit EditState(MemoRecord& memo) : Memo(memo), TextChanged(memo.Modified) {}

    MemoRecord& Memo;
    platform::String LineBuf;    // the cursor's line as being edited
    platform::String SavedLine;  // the cursor's line as last loaded from or stored to the buffer
    std::uint8_t SavedCol = 1;   // where mcRestoreLine puts the cursor back
    bool TextChanged;            // the buffer has been changed during the call
    bool RedrawAll = false;      // draw the whole window at the next refresh
    bool LastOpOk = true;        // the last line-adding or growing operation succeeded
    bool Done = false;           // an exit command has run
    // The cursor's line is longer than the limit and the buffer had no room to split it: LineBuf
    // shows its first part, and no command may change it until it can be split.
    bool LineUnsplit = false;
    bool DrawingDeferred = false;  // the window is drawn only once a long change ends

    std::string_view Commands;   // the caller's command string; its end counts as its final 0
    std::uint16_t CmdIndex = 1;  // 1-based position of the next byte of Commands
    bool LiteralMode = false;    // inside a literal run of Commands
    platform::KeyWord Key = 0;   // the last key read; its low byte is mcChar's character
    keycmd::CommandCode Command = keycmd::kNoCommand;  // the current turn's command

    SavedScreen Screen;

    // Growth of the text not yet written to the buffer: what every room check adds.
    std::int16_t Pending() const {
        return static_cast<std::int16_t>(LineBuf.size() - SavedLine.size());
    }
};

}  // namespace vellmora::memo
