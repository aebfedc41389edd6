#pragma once

// The command codes that the key tables produce, by name: mc for the memo editor, pk for the pick
// list. The tables, the command loops and the tests all speak in these names, so a byte in a table
// is checked by the compiler against the command it stands for.

#include <cstddef>
#include <cstdint>

namespace vellmora::keycmd {

// 0 means no command, 1 an ordinary character (the caller takes it from the key).
using CommandCode = std::uint8_t;
inline constexpr CommandCode kNoCommand = 0;
inline constexpr CommandCode kCharCommand = 1;  // mcChar and pkChar

enum MemoCommand : CommandCode {
    mcChar = 1,           // type the key's character
    mcCtrlChar = 2,       // read the next key raw and type its character
    mcNewLine = 3,        // split the line at the cursor
    mcExit = 4,           // end the edit call
    mcRestoreLine = 5,    // undo the changes to the cursor's line
    mcLineStart = 6,      // cursor to column 1
    mcLineEnd = 7,        // cursor after the line's last character
    mcLeft = 8,           // one column left
    mcRight = 9,          // one column right
    mcUp = 10,            // one line up
    mcDown = 11,          // one line down
    mcScrollUp = 12,      // view one line towards the start
    mcScrollDown = 13,    // view one line towards the end
    mcPageUp = 14,        // view one window towards the start
    mcPageDown = 15,      // view one window towards the end
    mcWindowTop = 16,     // cursor to the window's first row
    mcWindowBottom = 17,  // cursor to the window's last row
    mcTextTop = 18,       // cursor to the start of the text
    mcTextEnd = 19,       // cursor to the end of the text
    mcWordLeft = 20,      // to the start of the previous word
    mcWordRight = 21,     // to the start of the next word
    mcBackspace = 22,     // delete left of the cursor, joining at column 1
    mcDeleteChar = 23,    // delete at the cursor
    mcDeleteEol = 24,     // delete to the end of the line
    mcDeleteLine = 25,    // delete the cursor's line
    mcDeleteWord = 26,    // delete to the next word, joining past the end
    mcTab = 27,           // to, or blanks up to, the next tab stop
    mcToggleInsert = 28,  // insert or overtype
    mcToggleIndent = 29,  // automatic indentation
    mcToggleWrap = 30,    // word wrap
    mcReformatPara = 31,  // refill the paragraph from the cursor's line
    mcReformatAll = 32,   // refill the whole text
    mcHelp = 33,          // call the help hook
    mcMouse = 34,         // cursor to where the mouse button was used
};

// Exit commands a caller adds to the memo's table: each ends the edit call like mcExit.
inline constexpr CommandCode kFirstCallerExit = 35;
inline constexpr CommandCode kLastCallerExit = 54;

// The configuration file editor's exit commands, added to the memo's table each time it opens.
enum EditorCommand : CommandCode {
    mcSaveFiles = 35,     // save both files, keep editing
    mcSaveExit = 36,      // save both files and leave
    mcAbandon = 37,       // leave, asking first when a text was changed
    mcSwitchWindow = 38,  // edit the other window
};

enum PickCommand : CommandCode {
    pkChar = 1,      // letter search
    pkUp = 2,        // up one row
    pkDown = 3,      // down one row
    pkPageUp = 4,    // up one page
    pkPageDown = 5,  // down one page
    pkLeft = 6,      // one column left
    pkRight = 7,     // one column right
    pkExit = 8,      // end the list: leaving
    pkSelect = 9,    // end the list: the highlighted item is chosen
    pkHelp = 10,     // run the help hook
    pkHome = 11,     // first item
    pkEnd = 12,      // last item
    pkMouse = 13,    // act at the pointer
};

// Codes without a command that end the pick list like pkExit and pkSelect.
inline constexpr CommandCode kFirstOtherPickExit = 14;
inline constexpr CommandCode kLastOtherPickExit = 17;

// The row for code of a command loop's table (rows with a `code`), or none.
template <typename Row, std::size_t N>
constexpr const Row* RowOf(const Row (&table)[N], CommandCode code) {
    for (const Row& row : table)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace vellmora::keycmd
