#pragma once

// The memo settings: shared by every memo, set before the editor is used and kept for the run. One
// object holds them all, so a caller or a test puts them back with one assignment
// (Settings = MemoSettings{}). The key table (MemoKeyTable) lives with the other key tables.

#include <bitset>
#include <cstdint>

#include "memo/record.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace vellmora::memo {

// A set of command codes.
using CommandSet = std::bitset<256>;

// The commands that change the text or its modes, as the editor's command table marks them.
CommandSet TextChangingCommands();

// Hooks: routines the caller installs; an empty one means the step is skipped.
using MemoHelpProc = void (*)(std::uint8_t kind, const MemoRecord& m, std::uint16_t help_index);
using MemoStatusProc = void (*)(const MemoRecord& m);
using MemoErrorProc = void (*)(const MemoRecord& m, std::uint16_t code);

struct MemoSettings {
    // The longest line kept; the bound of Margin and of CurCol - 1. At most 254, so that the
    // column after the longest line fits the cursor's column.
    std::uint8_t MaxLineLength = 127;
    bool IndentStartsParagraph = false;  // reformatting stops before an indented line
    platform::KeyReader MemoKeyReader = platform::ReadKeyWord;  // where the editor's keys come from
    MemoHelpProc MemoHelpHook = nullptr;
    MemoStatusProc MemoStatusHook = nullptr;               // before each command
    MemoErrorProc MemoErrorHook = nullptr;                 // when an editing error arises
    CommandSet ReadOnlyCommands = TextChangingCommands();  // refused while a memo is read-only
    std::uint8_t StatusRow = 2;
    TextAttr StatusAttr = 0x0F;
    std::uint8_t MessageRow = 1;
    TextAttr MessageAttr = 0x0F;
    bool MemoMouseEnabled = false;
};

extern MemoSettings Settings;

// Editing errors, as handed to MemoErrorHook.
inline constexpr std::uint16_t kBufferFull = 1;
inline constexpr std::uint16_t kLineSplit = 2;
inline constexpr std::uint16_t kLineLimitReached = 3;
inline constexpr std::uint16_t kLineLimitExceeded = 4;

// Hands an error to MemoErrorHook when one is installed; the operation goes on afterwards.
void ReportMemoError(const MemoRecord& m, std::uint16_t code);

}  // namespace vellmora::memo
