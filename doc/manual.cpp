// Builds the manual page from its source: the version, and the keys of the menu and of the
// editor listed from the key tables as the program holds them when the editor runs: the memo's
// table with the exit commands that the editor adds to it.
//
//     vellmora_manual SOURCE OUTPUT VERSION
//
// A line "@MENU_KEYS@" or "@EDITOR_KEYS@" of SOURCE becomes the listing of the pick list's or the
// memo's table, and "@VERSION@" anywhere becomes VERSION.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/editor.h"
#include "doc/key_listing.h"
#include "keycmd/commands.h"
#include "keycmd/tables.h"

namespace vellmora::manual {
namespace {

using namespace keycmd;

// In the order the page gives them.
constexpr CommandWords kMenuWords[] = {
    {{pkUp}, "the entry above"},
    {{pkDown}, "the entry below"},
    {{pkPageUp}, "a window's height up"},
    {{pkPageDown}, "a window's height down"},
    {{pkHome}, "the first entry"},
    {{pkEnd}, "the last entry"},
    {{pkLeft}, "the entry above, as the list has one column"},
    {{pkRight}, "the entry below, as the list has one column"},
    {{pkSelect}, "install the highlighted configuration and restart"},
    {{pkHelp}, "edit the highlighted configuration's two files (see THE EDITOR)"},
    {{pkExit}, "leave without installing anything (exit status 1)"},
    {{pkMouse},
     "on an entry, highlight it; on the highlighted entry, choose it; on the scroll bar of the "
     "right frame, jump there, or step on its arrows"},
};

constexpr CommandWords kEditorWords[] = {
    {{mcSwitchWindow}, "edit the other file"},
    {{mcSaveFiles}, "save both files and go on editing"},
    {{mcSaveExit}, "save both files and go back to the menu"},
    {{mcAbandon, mcExit},
     "go back to the menu without saving, after the question \\(lqFile modified. Quit "
     "anyway?\\(rq (Y or N) when a text was changed"},
    {{mcLeft}, "one character left"},
    {{mcRight}, "one character right"},
    {{mcUp}, "one line up"},
    {{mcDown}, "one line down"},
    {{mcWordLeft}, "to the start of the word before"},
    {{mcWordRight}, "to the start of the next word"},
    {{mcLineStart}, "to the start of the line"},
    {{mcLineEnd}, "to the end of the line"},
    {{mcPageUp}, "a window's height up"},
    {{mcPageDown}, "a window's height down"},
    {{mcScrollUp}, "the view one line up, the cursor staying in the window"},
    {{mcScrollDown}, "the view one line down, the cursor staying in the window"},
    {{mcWindowTop}, "to the window's first row"},
    {{mcWindowBottom}, "to the window's last row"},
    {{mcTextTop}, "to the start of the text"},
    {{mcTextEnd}, "to the end of the text"},
    {{mcMouse}, "the cursor to the character clicked"},
    {{mcNewLine}, "a line end at the cursor"},
    {{mcTab}, "to the next tab stop, every 4 columns; in insert mode with blanks"},
    {{mcBackspace}, "delete the character before the cursor; at a line's start, join the lines"},
    {{mcDeleteChar}, "delete the character at the cursor"},
    {{mcDeleteWord}, "delete to the start of the next word"},
    {{mcDeleteEol}, "delete to the end of the line"},
    {{mcDeleteLine}, "delete the line"},
    {{mcRestoreLine}, "undo the changes to the line, while the cursor has not left it"},
    {{mcCtrlChar}, "type the next key as it is, a control character too"},
    {{mcToggleInsert}, "insert or overtype"},
    {{mcToggleIndent}, "automatic indentation on or off"},
    {{mcToggleWrap}, "word wrap on or off"},
    {{mcReformatPara}, "fill the paragraph anew from the cursor's line"},
    {{mcReformatAll}, "fill the whole text anew"},
    // The editor sets no help of its own: the memo's help keys do nothing there.
    {{mcHelp}, nullptr},
};

std::string Splice(const std::string& source, const std::string& version) {
    std::istringstream in(source);
    std::string page;
    for (std::string line; std::getline(in, line);) {
        if (line == "@MENU_KEYS@") {
            page += KeyListing(PickKeyTable, kMenuWords);
            continue;
        }
        if (line == "@EDITOR_KEYS@") {
            page += KeyListing(MemoKeyTable, kEditorWords);
            continue;
        }
        for (std::size_t at; (at = line.find("@VERSION@")) != std::string::npos;)
            line.replace(at, 9, version);
        page += line + "\n";
    }
    return page;
}

}  // namespace
}  // namespace vellmora::manual

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: vellmora_manual SOURCE OUTPUT VERSION\n", stderr);
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        const std::string source{std::istreambuf_iterator<char>(in), {}};
        vellmora::keycmd::ResetKeyTables();
        vellmora::app::AddExitCommands();
        const std::string page = vellmora::manual::Splice(source, argv[3]);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << page;
        if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vellmora_manual: %s\n", error.what());
        return 1;
    }
    return 0;
}
