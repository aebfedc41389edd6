/*
 * Holds the commands as constant rows and answers two questions from them: which row serves a
 * code, and which codes change the text or its modes. The edit loop looks a command up once while
 * obtaining it, to see whether it may run, and again to call its handler. The rows are checked
 * while compiling, so a lookup can rely on a code leading to one row at most.
 */
#include "memo/command_table.h"

#include "memo/command_handlers.h"
#include "memo/settings.h"

namespace vellmora::memo {

namespace {

using namespace keycmd;

// Named values for the rows' last column. The mode toggles and mcRestoreLine carry kChangesText
// too, so they are refused along with real edits while the cursor's line is unsplit.
constexpr bool kChangesText = true;
constexpr bool kKeepsText = false;

// clang-format off
constexpr CommandRow kCommands[] = {
    {mcChar,         "mcChar",         CmdChar,         kChangesText},
    {mcCtrlChar,     "mcCtrlChar",     nullptr,         kChangesText},  // becomes mcChar as it is read
    {mcNewLine,      "mcNewLine",      CmdNewLine,      kChangesText},
    {mcExit,         "mcExit",         CmdExit,         kKeepsText},
    {mcRestoreLine,  "mcRestoreLine",  CmdRestoreLine,  kChangesText},
    {mcLineStart,    "mcLineStart",    CmdLineStart,    kKeepsText},
    {mcLineEnd,      "mcLineEnd",      CmdLineEnd,      kKeepsText},
    {mcLeft,         "mcLeft",         CmdLeft,         kKeepsText},
    {mcRight,        "mcRight",        CmdRight,        kKeepsText},
    {mcUp,           "mcUp",           CmdUp,           kKeepsText},
    {mcDown,         "mcDown",         CmdDown,         kKeepsText},
    {mcScrollUp,     "mcScrollUp",     CmdScrollUp,     kKeepsText},
    {mcScrollDown,   "mcScrollDown",   CmdScrollDown,   kKeepsText},
    {mcPageUp,       "mcPageUp",       CmdPageUp,       kKeepsText},
    {mcPageDown,     "mcPageDown",     CmdPageDown,     kKeepsText},
    {mcWindowTop,    "mcWindowTop",    CmdWindowTop,    kKeepsText},
    {mcWindowBottom, "mcWindowBottom", CmdWindowBottom, kKeepsText},
    {mcTextTop,      "mcTextTop",      CmdTextTop,      kKeepsText},
    {mcTextEnd,      "mcTextEnd",      CmdTextEnd,      kKeepsText},
    {mcWordLeft,     "mcWordLeft",     CmdWordLeft,     kKeepsText},
    {mcWordRight,    "mcWordRight",    CmdWordRight,    kKeepsText},
    {mcBackspace,    "mcBackspace",    CmdBackspace,    kChangesText},
    {mcDeleteChar,   "mcDeleteChar",   CmdDeleteChar,   kChangesText},
    {mcDeleteEol,    "mcDeleteEol",    CmdDeleteEol,    kChangesText},
    {mcDeleteLine,   "mcDeleteLine",   CmdDeleteLine,   kChangesText},
    {mcDeleteWord,   "mcDeleteWord",   CmdDeleteWord,   kChangesText},
    {mcTab,          "mcTab",          CmdTab,          kChangesText},
    {mcToggleInsert, "mcToggleInsert", CmdToggleInsert, kChangesText},
    {mcToggleIndent, "mcToggleIndent", CmdToggleIndent, kChangesText},
    {mcToggleWrap,   "mcToggleWrap",   CmdToggleWrap,   kChangesText},
    {mcReformatPara, "mcReformatPara", CmdReformatPara, kChangesText},
    {mcReformatAll,  "mcReformatAll",  CmdReformatAll,  kChangesText},
    {mcHelp,         "mcHelp",         CmdHelp,         kKeepsText},
    {mcMouse,        "mcMouse",        CmdMouse,        kKeepsText},
};
// clang-format on

// A caller's exit command shares mcExit's row, so no row may stand among them; nor may two rows
// share a code.
constexpr bool EachCodeOnce() {
    // Runs while compiling, so comparing every row with every other costs nothing when the editor
    // runs.
    for (const CommandRow& row : kCommands) {
        // kNoCommand is what a refused or empty read yields; a row for it would make such a turn
        // carry something out.
        if (row.code == kNoCommand || (row.code >= kFirstCallerExit && row.code <= kLastCallerExit))
            return false;
        // Rows are told apart by address, since a row compared with itself would count as a
        // duplicate.
        for (const CommandRow& other : kCommands)
            if (&other != &row && other.code == row.code) return false;
    }
    return true;
}
static_assert(EachCodeOnce(), "every row its own code, none of them a caller's exit");

}  // namespace

// The result must be tested before use: a code without a row gives none, and a row may have no
// handler, as mcCtrlChar's does.
const CommandRow* FindCommand(CommandCode code) {
    // Only this local copy becomes mcExit. The edit state keeps the code as it was read, so the
    // caller gets its own exit command back from the call.
    if (code >= kFirstCallerExit && code <= kLastCallerExit) code = mcExit;
    return RowOf(kCommands, code);
}

// Built from the rows, so a new command joins the set through its flag alone.
CommandSet TextChangingCommands() {
    CommandSet set;
    for (const CommandRow& row : kCommands)
        if (row.changes_text) set.set(row.code);
    return set;
}

}  // namespace vellmora::memo
