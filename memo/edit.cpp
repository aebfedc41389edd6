/*
 * Keeps the edit state on the stack for one call and runs turns until a command sets Done.
 */
#include "memo/edit.h"

#include "memo/edit_call.h"

namespace vellmora::memo {

keycmd::CommandCode EditMemo(MemoRecord& m, bool read_only, std::string_view commands) {
    EditState edit(m);
    BeginEditCall(edit, read_only, commands);
    while (!edit.Done)
        RunTurn(edit);
    return EndEditCall(edit);
}

}  // namespace vellmora::memo
