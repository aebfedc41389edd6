#pragma once

// The memo settings: shared by every memo, set before the editor is used and kept for the run.
// The key table (MemoKeyTable) lives with the other key tables.

#include <bitset>
#include <cstdint>

#include "memo/record.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace vellmora::memo {

// A set of command codes.
using CommandSet = std::bitset<256>;

// Hooks: routines the caller installs; an empty one means the step is skipped.
using MemoHelpProc = void (*)(std::uint8_t kind, const MemoRecord& m, std::uint16_t help_index);
using MemoStatusProc = void (*)(const MemoRecord& m);
using MemoErrorProc = void (*)(const MemoRecord& m, std::uint16_t code);

extern std::uint8_t MaxLineLength;         // longest line kept; bound of Margin and CurCol - 1
extern bool IndentStartsParagraph;         // reformatting stops before an indented line
extern platform::KeyReader MemoKeyReader;  // where the editor's keys come from
extern MemoHelpProc MemoHelpHook;
extern MemoStatusProc MemoStatusHook;  // before each command
extern MemoErrorProc MemoErrorHook;    // when an editing error arises
extern CommandSet ReadOnlyCommands;    // refused while a memo is read-only
extern std::uint8_t StatusRow;
extern TextAttr StatusAttr;
extern std::uint8_t MessageRow;
extern TextAttr MessageAttr;
extern bool MemoMouseEnabled;

// Editing errors, as handed to MemoErrorHook.
inline constexpr std::uint16_t kBufferFull = 1;
inline constexpr std::uint16_t kLineSplit = 2;
inline constexpr std::uint16_t kLineLimitReached = 3;
inline constexpr std::uint16_t kLineLimitExceeded = 4;

// Hands an error to MemoErrorHook when one is installed; the operation goes on afterwards.
void ReportMemoError(const MemoRecord& m, std::uint16_t code);

}  // namespace vellmora::memo
