#include "memo/settings.h"

namespace vellmora::memo {

namespace {

// Typing, Enter, the line restore, and every command from Backspace to the reformatting ones
// change the text or the modes.
CommandSet DefaultReadOnlyCommands() {
    CommandSet set;
    for (const int code : {1, 2, 3, 5})
        set.set(code);
    for (int code = 22; code <= 32; ++code)
        set.set(code);
    return set;
}

}  // namespace

std::uint8_t MaxLineLength = 127;
bool IndentStartsParagraph = false;
platform::KeyReader MemoKeyReader = platform::ReadKeyWord;
MemoHelpProc MemoHelpHook = nullptr;
MemoStatusProc MemoStatusHook = nullptr;
MemoErrorProc MemoErrorHook = nullptr;
CommandSet ReadOnlyCommands = DefaultReadOnlyCommands();
std::uint8_t StatusRow = 2;
TextAttr StatusAttr = 0x0F;
std::uint8_t MessageRow = 1;
TextAttr MessageAttr = 0x0F;
bool MemoMouseEnabled = false;

void ReportMemoError(const MemoRecord& m, std::uint16_t code) {
    if (MemoErrorHook) MemoErrorHook(m, code);
}

}  // namespace vellmora::memo
