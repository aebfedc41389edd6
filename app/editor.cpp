#include "app/editor.h"

#include <algorithm>
#include <utility>

#include "app/colors.h"
#include "app/editor_files.h"
#include "app/prompt_line.h"
#include "app/state.h"
#include "keycmd/keycmd.h"
#include "memo/display.h"
#include "memo/edit.h"
#include "memo/lines.h"
#include "memo/settings.h"
#include "memo/status.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::app {
namespace {

using keycmd::CommandCode;
using memo::MemoRecord;
using platform::KeyWord;

// A text buffer takes the largest free heap block up to this size, the largest block the heap
// hands out in one piece (64 KiB less 15 bytes).
constexpr std::uint32_t kFullBufferSize = 0xFFF1;
// A memo needs room for the empty text and the two bytes it always holds back.
constexpr std::uint32_t kLeastBufferSize = 3;

// The editor's exit commands, bound again at every opening; a binding that is there already
// leaves the table as it is.
struct ExitBinding {
    CommandCode command;
    std::uint8_t key_count;
    KeyWord key1, key2;  // a sequence's second key as its control character
};
using platform::kCtrlK;
constexpr ExitBinding kExitBindings[] = {
    {keycmd::mcSaveFiles, 2, kCtrlK, 0x0013},  // Ctrl-K S
    {keycmd::mcSaveFiles, 1, platform::kF2, 0},
    {keycmd::mcSaveExit, 2, kCtrlK, 0x0018},  // Ctrl-K X
    {keycmd::mcSaveExit, 1, platform::kCtrlF2, 0},
    {keycmd::mcAbandon, 2, kCtrlK, 0x0011},  // Ctrl-K Q
    {keycmd::mcAbandon, 1, platform::kAltF2, 0},
    {keycmd::mcSwitchWindow, 1, platform::kF6, 0},
};

// Everything one opening owns; the heap blocks go back when the editor is left.
struct Opening {
    platform::Rect screen{};
    platform::Cell* screen_copy = nullptr;
    std::uint32_t screen_copy_size = 0;
    std::uint16_t BufferSize = 0;
    std::uint8_t* upper_buffer = nullptr;  // the .BAT file's text
    std::uint8_t* lower_buffer = nullptr;  // the .SYS file's text
    ConfigFileName BatFileName, SysFileName;
    MemoRecord upper, lower;
    bool UpperActive = true;
};

static_assert(sizeof(platform::Cell) == 2, "a screen copy takes 2 bytes per cell");

void TakeScreenCopy(Opening& o) {
    o.screen = platform::Rect{1, 1, static_cast<std::uint8_t>(platform::ScreenCols()),
                              static_cast<std::uint8_t>(platform::ScreenRows())};
    o.screen_copy_size = static_cast<std::uint32_t>(o.screen.cells() * sizeof(platform::Cell));
    o.screen_copy = static_cast<platform::Cell*>(platform::GetMem(o.screen_copy_size));
    platform::SaveRect(o.screen, o.screen_copy);
}

// Two buffers of the same size, the largest free block's: on a heap that is one free block, that
// block must hold twice the full size for both to be full size. A heap left empty by the screen
// copy gives no buffer a memo could use, and counts as an overflow as any refused block does.
void AllocateBuffers(Opening& o) {
    const std::uint32_t size = std::min(platform::MaxAvail(), kFullBufferSize);
    if (size < kLeastBufferSize) platform::RunError(203);
    o.BufferSize = static_cast<std::uint16_t>(size);
    o.upper_buffer = static_cast<std::uint8_t*>(platform::GetMem(o.BufferSize));
    o.lower_buffer = static_cast<std::uint8_t*>(platform::GetMem(o.BufferSize));
}

void SetUpMemos(Opening& o) {
    memo::Settings.MemoStatusHook = memo::ShowMemoStatus;
    memo::Settings.MemoErrorHook = memo::ShowMemoError;
    memo::Settings.StatusAttr = SchemeAttr(ColorScheme.status, SchemeTest::Editor);
    memo::Settings.MessageAttr = SchemeAttr(ColorScheme.message, SchemeTest::Editor);
    AddExitCommands();

    // Rows 2 to H + 1 and H + 2 to the last, H being half the screen's rows.
    const auto cols = static_cast<std::uint8_t>(platform::ScreenCols());
    const auto rows = static_cast<std::uint8_t>(platform::ScreenRows());
    const auto half = static_cast<std::uint8_t>(rows / 2);
    const platform::TextAttr control = SchemeAttr(ColorScheme.control, SchemeTest::Editor);
    const memo::MemoOptions common{.WinLeft = 1,
                                   .WinRight = cols,
                                   .CtrlAttr = control,
                                   .InsertMode = true,
                                   .IndentMode = true,
                                   .WordWrap = false,
                                   .TabSize = 4,
                                   .HelpIndex = 0,
                                   .Margin = static_cast<std::uint8_t>(cols - 2),
                                   .MaxLines = 32767,
                                   .BufSize = o.BufferSize};
    memo::MemoOptions upper = common;
    upper.WinTop = 2;
    upper.WinBottom = static_cast<std::uint8_t>(half + 1);
    upper.NormalAttr = SchemeAttr(ColorScheme.upper_text, SchemeTest::Editor);
    upper.Buffer = o.upper_buffer;
    memo::InitMemo(o.upper, upper);
    memo::MemoOptions lower = common;
    lower.WinTop = static_cast<std::uint8_t>(half + 2);
    lower.WinBottom = rows;
    lower.NormalAttr = 0x4F;  // white on red on every screen
    lower.Buffer = o.lower_buffer;
    memo::InitMemo(o.lower, lower);
}

// The memo not being edited keeps what was last drawn in its window; before the first switch
// that is this.
void DrawLowerWindow(MemoRecord& lower) {
    platform::String line;
    const int height = lower.WinBottom - lower.WinTop + 1;
    for (int l = 1; l <= height; ++l) {
        memo::GetMemoLine(lower, static_cast<std::int16_t>(l), line);
        memo::DrawMemoLine(lower, line, static_cast<std::int16_t>(l));
    }
}

// Both files, the .BAT first, while the drive is held; the first failure's message, or empty.
platform::String SaveWhileHoldingTheDrive(Opening& o) {
    platform::DriveLock lock;
    if (platform::String failure = TakeDriveForSaving(lock, o.BatFileName); !failure.empty())
        return failure;
    const bool upper_modified = o.upper.Modified, lower_modified = o.lower.Modified;
    for (const auto& [memo, name] :
         {std::pair{&o.upper, &o.BatFileName}, std::pair{&o.lower, &o.SysFileName}}) {
        if (platform::String failure = SaveConfigFile(*memo, *name); !failure.empty())
            return failure;
    }
    // On a disk image both files reach it only now; when they do not, neither text is saved.
    platform::String failure = CommitSavedFiles(lock, o.BatFileName);
    if (!failure.empty()) {
        o.upper.Modified = upper_modified;
        o.lower.Modified = lower_modified;
    }
    return failure;
}

// Both files every time, the .BAT first. A failure (a full disk, a read-only file) shows its
// message on row 1 and stops before the next file is touched; the editor goes on with both texts
// and their Modified as they were, so that the user can make room and save again, or leave. The
// drive is given back before the message waits for its key. True when both were saved.
bool SaveBothFiles(Opening& o) {
    ShowPrompt("Saving files...");
    if (const platform::String failure = SaveWhileHoldingTheDrive(o); !failure.empty()) {
        ShowUntilKey(failure);
        return false;
    }
    ClearPromptLine();
    return true;
}

// mcExit when the user may leave: at once with both texts as loaded or saved, otherwise once the
// question is answered Y.
CommandCode ConfirmLeaving(const Opening& o) {
    if (!o.upper.Modified && !o.lower.Modified) return keycmd::mcExit;
    if (AskYesNo("File modified. Quit anyway?")) return keycmd::mcExit;
    return keycmd::kNoCommand;
}

void EditUntilLeft(Opening& o) {
    CommandCode command;
    do {
        command = memo::EditMemo(o.UpperActive ? o.upper : o.lower, false);
        switch (command) {
            case keycmd::mcSwitchWindow:
                o.UpperActive = !o.UpperActive;
                break;
            case keycmd::mcSaveFiles:
            case keycmd::mcSaveExit:
                if (!SaveBothFiles(o)) command = keycmd::kNoCommand;
                break;
            case keycmd::mcExit:
            case keycmd::mcAbandon:
                command = ConfirmLeaving(o);
                break;
            default:
                break;
        }
    } while (command != keycmd::mcExit && command != keycmd::mcSaveExit);
}

}  // namespace

void AddExitCommands() {
    for (const ExitBinding& b : kExitBindings)
        keycmd::AddMemoCommand(b.command, b.key_count, b.key1, b.key2);
}

void EditConfiguration(std::uint8_t, pick::PickItemTextHook, std::uint16_t entry) {
    memo::Settings.StatusRow = 1;
    platform::HideMouse();
    const std::uint8_t cursor_x = platform::WhereXAbs(), cursor_y = platform::WhereYAbs();

    Opening o;
    TakeScreenCopy(o);
    AllocateBuffers(o);
    const platform::String base_name(State.Catalog.Entry(entry).BaseName);
    o.BatFileName = base_name + ".BAT";
    o.SysFileName = base_name + ".SYS";
    LoadConfigFile(o.upper_buffer, o.BufferSize, o.BatFileName);
    LoadConfigFile(o.lower_buffer, o.BufferSize, o.SysFileName);
    SetUpMemos(o);
    ClearPromptLine();
    DrawLowerWindow(o.lower);

    EditUntilLeft(o);

    platform::RestoreRect(o.screen, o.screen_copy);
    platform::GotoXYAbs(cursor_x, cursor_y);
    platform::FreeMem(o.screen_copy, o.screen_copy_size);
    platform::FreeMem(o.upper_buffer, o.BufferSize);
    platform::FreeMem(o.lower_buffer, o.BufferSize);
    if (platform::MousePresent()) platform::ShowMouse();
}

}  // namespace vellmora::app
