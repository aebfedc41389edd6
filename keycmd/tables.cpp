#include "keycmd/tables.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "keycmd/commands.h"

namespace vellmora::keycmd {
namespace {

// A table as it lies in the program's data: the identifying text with its length byte, then the
// storage. Members of unsigned char leave no padding, so the storage follows the text's last
// character directly; the bytes after a table's terminator start as 00h.
template <std::size_t Size>
struct StoredKeyTable {
    unsigned char text_length;
    unsigned char text[14];
    unsigned char storage[Size];
};
static_assert(sizeof(StoredKeyTable<kMemoKeyTableSize>) == 1 + 14 + kMemoKeyTableSize);

constexpr std::array<std::uint8_t, kMemoKeyTableSize> kMemoDefaults = {
    // clang-format off
    0x03, 0x00, 0x00, mcExit,         // Ctrl-Break: exit
    0x03, 0x00, 0x13, mcReformatAll,  // Alt-R: reformat all
    0x03, 0x00, 0x3B, mcHelp,         // F1: help
    0x03, 0x00, 0x47, mcLineStart,    // Home: line start
    0x03, 0x00, 0x48, mcUp,           // Up
    0x03, 0x00, 0x49, mcPageUp,       // PgUp
    0x03, 0x00, 0x4B, mcLeft,         // Left
    0x03, 0x00, 0x4D, mcRight,        // Right
    0x03, 0x00, 0x4F, mcLineEnd,      // End: line end
    0x03, 0x00, 0x50, mcDown,         // Down
    0x03, 0x00, 0x51, mcPageDown,     // PgDn
    0x03, 0x00, 0x52, mcToggleInsert, // Ins: toggle insert
    0x03, 0x00, 0x53, mcDeleteChar,   // Del: delete character
    0x03, 0x00, 0x73, mcWordLeft,     // Ctrl-Left: word left
    0x03, 0x00, 0x74, mcWordRight,    // Ctrl-Right: word right
    0x03, 0x00, 0x75, mcWindowBottom, // Ctrl-End: window bottom
    0x03, 0x00, 0x76, mcTextEnd,      // Ctrl-PgDn: text end
    0x03, 0x00, 0x77, mcWindowTop,    // Ctrl-Home: window top
    0x03, 0x00, 0x84, mcTextTop,      // Ctrl-PgUp: text top
    0x02, 0x01, mcWordLeft,           // Ctrl-A: word left
    0x02, 0x02, mcReformatPara,       // Ctrl-B: reformat paragraph
    0x02, 0x03, mcPageDown,           // Ctrl-C: page down
    0x02, 0x04, mcRight,              // Ctrl-D: right
    0x02, 0x05, mcUp,                 // Ctrl-E: up
    0x02, 0x06, mcWordRight,          // Ctrl-F: word right
    0x02, 0x07, mcDeleteChar,         // Ctrl-G: delete character
    0x02, 0x08, mcBackspace,          // Backspace, Ctrl-H
    0x02, 0x09, mcTab,                // Tab, Ctrl-I
    0x02, 0x0D, mcNewLine,            // Enter, Ctrl-M: new line
    0x02, 0x10, mcCtrlChar,           // Ctrl-P: control character
    0x02, 0x12, mcPageUp,             // Ctrl-R: page up
    0x02, 0x13, mcLeft,               // Ctrl-S: left
    0x02, 0x14, mcDeleteWord,         // Ctrl-T: delete word
    0x02, 0x16, mcToggleInsert,       // Ctrl-V: toggle insert
    0x02, 0x17, mcScrollUp,           // Ctrl-W: scroll up
    0x02, 0x18, mcDown,               // Ctrl-X: down
    0x02, 0x19, mcDeleteLine,         // Ctrl-Y: delete line
    0x02, 0x1A, mcScrollDown,         // Ctrl-Z: scroll down
    0x02, 0x1B, mcExit,               // Esc: exit
    0x02, 0x7F, mcBackspace,          // Ctrl-Backspace: backspace
    0x03, 0x0F, 0x09, mcToggleIndent, // Ctrl-O I: toggle indent
    0x03, 0x0F, 0x17, mcToggleWrap,   // Ctrl-O W: toggle wrap
    0x03, 0x11, 0x03, mcTextEnd,      // Ctrl-Q C: text end
    0x03, 0x11, 0x04, mcLineEnd,      // Ctrl-Q D: line end
    0x03, 0x11, 0x05, mcWindowTop,    // Ctrl-Q E: window top
    0x03, 0x11, 0x0C, mcRestoreLine,  // Ctrl-Q L: restore line
    0x03, 0x11, 0x12, mcTextTop,      // Ctrl-Q R: text top
    0x03, 0x11, 0x13, mcLineStart,    // Ctrl-Q S: line start
    0x03, 0x11, 0x18, mcWindowBottom, // Ctrl-Q X: window bottom
    0x03, 0x11, 0x19, mcDeleteEol,    // Ctrl-Q Y: delete to line end
    0x03, 0x00, 0xEF, mcMouse,        // left mouse button: act at the pointer
    0x03, 0x00, 0xEE, mcExit,         // right mouse button: exit
    0x03, 0x00, 0xED, mcHelp,         // left and right buttons together: help
    0x00,
    // clang-format on
};

constexpr std::array<std::uint8_t, kPickKeyTableSize> kPickDefaults = {
    // clang-format off
    0x03, 0x00, 0x48, pkUp,           // Up
    0x03, 0x00, 0x50, pkDown,         // Down
    0x03, 0x00, 0x49, pkPageUp,       // PgUp
    0x03, 0x00, 0x51, pkPageDown,     // PgDn
    0x03, 0x00, 0x4B, pkLeft,         // Left
    0x03, 0x00, 0x4D, pkRight,        // Right
    0x03, 0x00, 0x3B, pkHelp,         // F1: help
    0x03, 0x00, 0x47, pkHome,         // Home
    0x03, 0x00, 0x4F, pkEnd,          // End
    0x02, 0x05, pkUp,                 // Ctrl-E: up
    0x02, 0x17, pkUp,                 // Ctrl-W: up
    0x02, 0x18, pkDown,               // Ctrl-X: down
    0x02, 0x1A, pkDown,               // Ctrl-Z: down
    0x02, 0x12, pkPageUp,             // Ctrl-R: page up
    0x02, 0x03, pkPageDown,           // Ctrl-C: page down
    0x02, 0x13, pkLeft,               // Ctrl-S: left
    0x02, 0x04, pkRight,              // Ctrl-D: right
    0x02, 0x1B, pkExit,               // Esc: exit
    0x02, 0x0D, pkSelect,             // Enter: select
    0x03, 0x11, 0x12, pkHome,         // Ctrl-Q R: home
    0x03, 0x11, 0x03, pkEnd,          // Ctrl-Q C: end
    0x03, 0x00, 0xEF, pkMouse,        // left mouse button: act at the pointer
    0x03, 0x00, 0xEE, pkExit,         // right mouse button: exit
    0x03, 0x00, 0xED, pkHelp,         // left and right buttons together: help
    0x00,
    // clang-format on
};

template <std::size_t Size>
constexpr StoredKeyTable<Size> Stored(const char (&text)[15],
                                      const std::array<std::uint8_t, Size>& defaults) {
    StoredKeyTable<Size> table{};
    table.text_length = 14;
    for (std::size_t i = 0; i < 14; ++i)
        table.text[i] = static_cast<unsigned char>(text[i]);
    for (std::size_t i = 0; i < Size; ++i)
        table.storage[i] = defaults[i];
    return table;
}

// Writable data, not constants: the memo's table grows at run time.
[[gnu::used]] constinit StoredKeyTable<kMemoKeyTableSize> memo_key_array =
    Stored("memo key array", kMemoDefaults);
[[gnu::used]] constinit StoredKeyTable<kPickKeyTableSize> pick_key_array =
    Stored("pick key array", kPickDefaults);

}  // namespace

void ResetKeyTables() {
    std::copy(kMemoDefaults.begin(), kMemoDefaults.end(), MemoKeyTable);
    std::copy(kPickDefaults.begin(), kPickDefaults.end(), PickKeyTable);
}

std::uint8_t (&MemoKeyTable)[kMemoKeyTableSize] = memo_key_array.storage;
std::uint8_t (&PickKeyTable)[kPickKeyTableSize] = pick_key_array.storage;

}  // namespace vellmora::keycmd
