#pragma once

// The state of one edit call that the buffer and display operations share. The command loop's own
// state extends this record; it exists only while an edit call runs (or while a test stands in for
// one).

#include <cstdint>

#include "memo/record.h"
#include "platform/bounded_string.h"

namespace vellmora::memo {

struct EditState {
    explicit EditState(MemoRecord& memo) : Memo(memo), TextChanged(memo.Modified) {}

    MemoRecord& Memo;
    platform::String LineBuf;    // the cursor's line as being edited
    platform::String SavedLine;  // the cursor's line as last loaded from or stored to the buffer
    bool TextChanged;            // the buffer has been changed during the call
    bool RedrawAll = false;      // draw the whole window at the next refresh

    // Growth of the text not yet written to the buffer: what every room check adds.
    std::int16_t Pending() const {
        return static_cast<std::int16_t>(LineBuf.size() - SavedLine.size());
    }
};

}  // namespace vellmora::memo
