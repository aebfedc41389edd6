// The edit call: commands from the command string and the keyboard, the read-only filter, the
// exit commands, Ctrl-Break, the status hook's view of each turn, and the screen state that the
// call finds and puts back.

#include "memo/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keycmd/commands.h"
#include "memo/command_table.h"
#include "memo/status.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "tests/memo/editor_fixture.h"
#include "tests/support/screen_snapshot.h"

namespace vellmora::memo {
namespace {

using namespace keycmd;
using namespace std::string_literals;
using platform::CharKey;
using platform::CtrlKey;
using platform::KeyWord;
using platform::Rect;
using testing::Editor;
using Lines = std::vector<std::string>;

// The text ends in 1Ah, so "\x1a" alone is the empty text and typed characters go in front of it.
// In the command string 01h opens and closes a run of literal characters, and 04h outside a run
// returns mcExit. Here "Hi" is typed, the run closes and the call ends with three bytes in the
// buffer.
TEST(EditMemo, CommandStringTypesHiAndExitsWithoutReadingAKey) {
    Editor editor("\x1a");
    EXPECT_EQ(EditMemo(editor.memo.m, false, "\x01Hi\x01\x04"), mcExit);
    EXPECT_EQ(editor.memo.Text(), "Hi\x1a");
    EXPECT_TRUE(editor.memo.m.Modified);
    EXPECT_EQ(editor.machine().IdleCalls(), 0u) << "no key was waited for";
}

// The literals are broken after \x01 where an a or b follows, because C++ takes all the hex digits
// it finds: "\x01a" would be the single byte 1Ah. In the case of codes run as keys, 09h twice
// moves to column 3, the x goes there behind two blanks, 06h returns to column 1 and the y is
// inserted, which gives "y  x".
TEST(EditMemo, CommandStringBytesAndLiteralRuns) {
    const struct {
        const char* what;
        // A std::string and not a char pointer, since some cases hold a 0 byte. Their literals
        // carry the s suffix, without which the string would end at the first 0.
        std::string commands;
        // Read once the command string has handed over or run out; empty where the string itself
        // ends the call.
        std::vector<KeyWord> keys;
        std::string text;  // the whole text after the call
        CommandCode exit;
    } cases[] = {
        {"an exit ends at once, the rest unread", "\x04\x01X\x01", {}, "\x1a", mcExit},
        {"a 0 hands over to the keyboard",
         "\x01"
         "a\x01\0\x01"
         "b\x01"s,
         {platform::kEsc},
         "a\x1a",
         mcExit},
        {"the string's end, inside a run too",
         "\x01"
         "ab",
         {CharKey('c'), platform::kEsc},
         "abc\x1a",
         mcExit},
        {"a 0 inside a run is typed",
         "\x01"
         "a\0b\x01\x04"s,
         {},
         "a\0b\x1a"s,
         mcExit},
        {"CR in a run is Enter",
         "\x01"
         "a\rb\x01\x04",
         {},
         "a\r\nb\x1a",
         mcExit},
        {"0Ah and 1Ah never enter the text", "\x01\n\x1a\x01\x04", {}, "\x1a", mcExit},
        {"command codes run as keys would",
         "\x09\x09\x01x\x01\x06\x01y\x01\x04",
         {},
         "y  x\x1a",
         mcExit},
        {"a caller's exit", "\x01q\x01\x24", {}, "q\x1a", mcSaveExit},
        {"the last caller's exit", "\x36", {}, "\x1a", kLastCallerExit},
        {"codes past the exits do nothing", "\x37\xFF\x04", {}, "\x1a", mcExit},
    };
    for (const auto& c : cases) {
        Editor editor("\x1a");
        editor.Keys(c.keys);
        EXPECT_EQ(editor.Edit(false, c.commands), c.exit) << c.what;
        EXPECT_EQ(editor.memo.Text(), c.text) << c.what;
        // A call that ended too early could still return the right code and text, but it would
        // leave the queued Esc unread.
        EXPECT_EQ(editor.machine().ScriptLeft(), 0u) << c.what;
    }
}

// Both calls use one editor, so a position kept from the first would show: the second call would
// go on behind the 04h and type "never" in place of the second z.
TEST(EditMemo, EachCallReadsTheCommandStringFromItsStart) {
    Editor editor("\x1a");
    for (int call = 1; call <= 2; ++call)
        EXPECT_EQ(editor.Edit(false, "\x01z\x01\x04\x01never\x01"), mcExit);
    EXPECT_EQ(editor.memo.Text(), "zz\x1a");
}

// What Esc leaves: the text in the buffer, and Modified true only when it changed.
TEST(EditMemo, EscReturnsTheExitWithModifiedAsTheTextIs) {
    // Modified follows the result and not the keys: x and Backspace leave "one" as it was and the
    // flag false, while the join takes a CR LF out of the text and sets it.
    const struct {
        const char* what;
        std::vector<KeyWord> keys;
        std::string text;
        bool modified;
    } cases[] = {
        {"nothing typed", {}, "one\r\ntwo\x1a", false},
        {"a character typed", {CharKey('x')}, "xone\r\ntwo\x1a", true},
        {"typed and taken back", {CharKey('x'), platform::kBackspace}, "one\r\ntwo\x1a", false},
        {"only moves", {platform::kDown, platform::kEnd, platform::kUp}, "one\r\ntwo\x1a", false},
        {"a line joined", {platform::kDown, platform::kBackspace}, "onetwo\x1a", true},
    };
    for (const auto& c : cases) {
        Editor editor("one\r\ntwo\x1a");
        editor.Keys(c.keys);
        editor.Keys({platform::kEsc});
        EXPECT_EQ(editor.Edit(), mcExit) << c.what;
        EXPECT_EQ(editor.memo.Text(), c.text) << c.what;
        EXPECT_EQ(editor.memo.m.Modified, c.modified) << c.what;
    }
}

TEST(EditMemo, CtrlBreakEndsTheCallLikeEscAndLeavesTheBreakCheckOn) {
    Editor editor("abc\x1a");
    editor.Type("x");
    // The break comes behind the x, so the x is handled first and stays in the text. No Esc is
    // queued: the break alone has to end the call.
    editor.machine().Break();
    // The check has to be on beforehand, or finding it on after the call would not show that the
    // call kept it.
    EXPECT_TRUE(platform::BreakCheck());
    EXPECT_EQ(EditMemo(editor.memo.m, false), mcExit);
    EXPECT_EQ(editor.memo.Text(), "xabc\x1a");
    EXPECT_TRUE(platform::BreakCheck());
    EXPECT_FALSE(platform::KeyPressed()) << "the break was a key, not the end of the program";
}

// Everything that would change the text or its modes, typed on a read-only memo.
TEST(EditMemo, ReadOnlyRefusesChangesWhileMovesHelpAndEscWork) {
    Editor editor("abc\r\ndef\x1a");
    // Static, because the hook below is a lambda without captures and can reach only such a
    // variable. It outlives the test body, hence the clear.
    static std::vector<std::uint16_t> help_calls;
    help_calls.clear();
    Settings.MemoHelpHook = [](std::uint8_t kind, const MemoRecord& m, std::uint16_t index) {
        // Two entries go in per call, the kind and then the index, so the single pair expected at
        // the end also shows that the hook ran once.
        help_calls.push_back(kind);
        help_calls.push_back(index);
        EXPECT_EQ(m.CurLine, 2);
    };
    editor.memo.m.HelpIndex = 77;
    editor.memo.m.CtrlAttr = 0x1C;  // so that Ctrl-P would type
    // The changing keys come before the moves, so one look at the text and the cursor judges the
    // whole list. A given mode is toggled only once here: a second toggle would cancel the first
    // and hide that it got through.
    editor.Type("x").Keys(
        {platform::kEnter,      platform::kBackspace, platform::kDel,  CtrlKey('T'),
         CtrlKey('Y'),          platform::kTab,       platform::kIns,  CtrlKey('O'),
         CharKey('I'),          CtrlKey('O'),         CharKey('W'),    CtrlKey('B'),
         platform::AltKey('R'), CtrlKey('P'),         CtrlKey('A'),    CtrlKey('Q'),
         CharKey('L'),          platform::kPgDn,      platform::kDown, platform::kEnd,
         platform::kF1,         platform::kEsc});
    EXPECT_EQ(editor.Edit(true), mcExit);
    EXPECT_EQ(editor.memo.Text(), "abc\r\ndef\x1a");
    EXPECT_FALSE(editor.memo.m.Modified);
    EXPECT_TRUE(editor.memo.m.InsertMode);
    EXPECT_FALSE(editor.memo.m.IndentMode);
    EXPECT_FALSE(editor.memo.m.WordWrap);
    EXPECT_EQ(editor.memo.m.TopLine, 1) << "PgDn does nothing when the text fits";
    EXPECT_EQ(editor.memo.m.CurLine, 2);
    EXPECT_EQ(editor.memo.m.CurCol, 4);
    EXPECT_EQ(help_calls, (std::vector<std::uint16_t>{6, 77}));
}

// What a read-only memo refuses is kept in two places, the default ReadOnlyCommands and the
// changes_text flag of the command table. Both are held against the list built here, so a new
// command that changes the text has to be entered in both.
TEST(ReadOnlyCommands, AreTheCommandsThatChangeTheTextOrItsModes) {
    CommandSet listed;
    // These four codes are named singly; the rest come from the range below.
    for (const CommandCode code : {mcChar, mcCtrlChar, mcNewLine, mcRestoreLine})
        listed.set(code);
    // The range goes by the codes' values, both ends included, so a code placed between them
    // counts as one that changes the text.
    for (int code = mcBackspace; code <= mcReformatAll; ++code)
        listed.set(static_cast<std::size_t>(code));
    EXPECT_EQ(MemoSettings{}.ReadOnlyCommands, listed);
    // The counter is an int: a byte could not get past 255 and the loop would not end.
    for (int code = 1; code <= 255; ++code) {
        const CommandRow* row = FindCommand(static_cast<CommandCode>(code));
        // A code without a row counts as changing nothing, so the set may not list it either.
        EXPECT_EQ(row && row->changes_text, listed.test(static_cast<std::size_t>(code))) << code;
    }
}

TEST(EditMemo, PutsBackTheScreenStateItFound) {
    platform::MachineConfig config;
    config.mouse_present = true;
    Editor editor("abc\x1a", 1000, config);
    platform::ShowMouse();
    // The position lies outside the window and the shape is neither of the editor's two, so
    // finding them again after the call means they were put back and not merely left over from
    // editing.
    platform::GotoXYAbs(40, 20);
    platform::SetCursorShape(platform::CursorShape::Hidden);
    editor.Keys({platform::kDown, platform::kEnd, platform::kIns, platform::kEsc});
    EXPECT_EQ(editor.Edit(), mcExit);

    EXPECT_EQ(platform::WhereXAbs(), 40);
    EXPECT_EQ(platform::WhereYAbs(), 20);
    EXPECT_EQ(platform::GetCursorShape(), platform::CursorShape::Hidden);
    EXPECT_TRUE(platform::BreakCheck());
    EXPECT_TRUE(platform::MouseVisible());
    // While it waited for keys: the cursor in the window, fat in insert mode, normal in overtype.
    ASSERT_EQ(editor.turns.size(), 4u);
    // Turn i is the state before key i is read. Turn 0 is at the window's first cell, (5, 3); Down
    // finds no second line; after End on "abc" turn 2 is at 5 + 3 = 8; turn 3 follows Ins.
    EXPECT_EQ(editor.turns[0].cursor_x, 5);
    EXPECT_EQ(editor.turns[0].cursor_y, 3);
    EXPECT_EQ(editor.turns[2].cursor_x, 8);
    EXPECT_EQ(editor.turns[2].shape, platform::CursorShape::Fat);
    EXPECT_EQ(editor.turns[3].shape, platform::CursorShape::Normal);
}

TEST(EditMemo, TheKeyboardsInsertStateFollowsInsertMode) {
    Editor editor("\x1a");
    // This hook writes the status line whose "Insert: Off" is read from the screen below.
    Settings.MemoStatusHook = ShowMemoStatus;
    platform::KeyboardFlags() = 0x20;  // Num Lock, which stays
    editor.Keys({platform::kEsc});
    editor.Edit();
    EXPECT_EQ(platform::KeyboardFlags(), 0x20 | platform::kInsertState);

    // The same record goes on, so this call starts in insert mode and one Ins turns it off. Only
    // the insert bit may change in the flags.
    editor.Keys({platform::kIns, platform::kEsc});
    editor.Edit();
    EXPECT_FALSE(editor.memo.m.InsertMode);
    EXPECT_EQ(platform::KeyboardFlags(), 0x20) << "left as the editor's mode set it";
    EXPECT_EQ(editor.machine().Chars(34, 2, 11), "Insert: Off");

    // Ctrl-V toggles the mode as Ins does, here back to on.
    editor.Keys({CtrlKey('V'), platform::kEsc});
    editor.Edit();
    EXPECT_TRUE(editor.memo.m.InsertMode);
    EXPECT_EQ(platform::KeyboardFlags(), 0x20 | platform::kInsertState);
}

TEST(EditMemo, TogglesChangeTheModesTheRecordKeeps) {
    Editor editor("\x1a");
    // The key after Ctrl-O may be a small letter or a control key: i toggles the indentation,
    // Ctrl-W the word wrap.
    editor.Keys({CtrlKey('O'), CharKey('i'), CtrlKey('O'), CtrlKey('W'), platform::kEsc});
    editor.Edit();
    EXPECT_TRUE(editor.memo.m.IndentMode);
    EXPECT_TRUE(editor.memo.m.WordWrap);
    EXPECT_FALSE(editor.memo.m.Modified) << "modes are not the text";
}

// Ctrl-P types the next key's character as it is, control characters included; the editor waits
// for that key with the block cursor.
TEST(EditMemo, CtrlPTypesTheNextKeysCharacter) {
    const struct {
        const char* what;
        // Decides whether Ctrl-P is taken: with 1Ch it waits for a character, with 07h it is
        // refused and the text stays as it was.
        TextAttr ctrl_attr;
        KeyWord key;
        std::string text;
    } cases[] = {
        {"a control character", 0x1C, CtrlKey('A'),
         "\x01"
         "abc\x1a"},
        {"Esc as a character", 0x1C, platform::kEsc,
         "\x1b"
         "abc\x1a"},
        {"a lone CR", 0x1C, platform::kEnter, "\rabc\x1a"},
        {"0Ah is ignored", 0x1C, CtrlKey('J'), "abc\x1a"},
        {"1Ah is ignored", 0x1C, CtrlKey('Z'), "abc\x1a"},
        {"refused where control characters look like text", 0x07, CtrlKey('F'), "abc\x1a"},
    };
    for (const auto& c : cases) {
        Editor editor("abc\x1a");
        editor.memo.m.CtrlAttr = c.ctrl_attr;
        static std::vector<platform::CursorShape> shapes;
        shapes.clear();
        // The reader runs at the moment the editor wants a key, so it sees the cursor shape of
        // that wait. The list is static because the lambda captures nothing.
        Settings.MemoKeyReader = [] {
            shapes.push_back(platform::GetCursorShape());
            return platform::ReadKeyWord();
        };
        // The last Esc ends the call. In the case that types Esc, the first one becomes the byte
        // 1Bh and only the second is the exit.
        editor.Keys({CtrlKey('P'), c.key, platform::kEsc});
        EXPECT_EQ(editor.Edit(), mcExit) << c.what;
        EXPECT_EQ(editor.memo.Text(), c.text) << c.what;
        if (c.ctrl_attr != 0x07) {
            ASSERT_EQ(shapes.size(), 3u) << c.what;
            // Index 0 is the wait for Ctrl-P, 1 the wait for its character and 2 the wait for the
            // closing Esc, when the insert cursor must be back.
            EXPECT_EQ(shapes[1], platform::CursorShape::Block) << c.what;
            EXPECT_EQ(shapes[2], platform::CursorShape::Fat) << c.what;
        }
    }
}

TEST(EditMemo, ControlCharactersShowInTheControlAttribute) {
    Editor editor("\x1a");
    editor.memo.m.NormalAttr = 0x1B;
    editor.memo.m.CtrlAttr = 0x1C;
    editor.Keys({CtrlKey('P'), CtrlKey('A'), CharKey('b'), platform::kEsc});
    editor.Edit();
    // The byte 01h is shown as the letter A, and only its attribute tells it from a typed A. The
    // first row of the picture holds the characters, the last an attribute letter per cell: c,
    // 1Ch, under the A and n, 1Bh, under the b.
    EXPECT_REGION((Rect{5, 3, 24, 3}), R"(
        |Ab
        attr c=1C n=1B
        |cn
    )");
}

// The status hook runs once per turn, and sees the text's length with what the line has gained.
TEST(EditMemo, TheStatusHookSeesEachTurnWithThePendingGrowth) {
    Editor editor("\x1a");
    editor.Type("ab").Keys({platform::kEsc});
    editor.Edit();
    ASSERT_EQ(editor.turns.size(), 3u);
    // The empty text counts 1 for its 1Ah; the a and the b bring the length to 2 and 3 while their
    // line is still being edited.
    EXPECT_EQ(editor.turns[0].text_len, 1);
    EXPECT_EQ(editor.turns[1].text_len, 2);
    EXPECT_EQ(editor.turns[2].text_len, 3);
    EXPECT_FALSE(editor.turns[0].modified);
    EXPECT_TRUE(editor.turns[1].modified);
    EXPECT_EQ(editor.turns[2].col, 3);
    EXPECT_EQ(editor.memo.m.TextLen, 3);
}

TEST(EditMemo, MoreLinesThanTheLimitAreReportedOnceAtTheStart) {
    Editor editor("a\r\nb\r\nc\x1a");
    editor.memo.m.MaxLines = 2;
    // Down and End report nothing more. Enter in insert mode would make a fourth line and is
    // refused with an error of its own, so the three lines stay.
    editor.Keys({platform::kDown, platform::kEnd, platform::kEnter, platform::kEsc});
    editor.Edit();
    EXPECT_EQ(editor.errors, (std::vector<std::uint16_t>{kLineLimitExceeded, kLineLimitReached}));
    EXPECT_EQ(editor.Lines(), (Lines{"a", "b", "c"}));
    EXPECT_EQ(editor.Window(), (Lines{"a", "b", "c", "", ""}));
}

// With the mouse on, the left button puts the cursor on the character it was used on.
TEST(EditMemo, TheLeftButtonMovesTheCursorWhereItWasUsed) {
    platform::MachineConfig config;
    config.mouse_present = true;
    const struct {
        const char* what;
        bool enabled;
        std::uint8_t x, y;
        std::int16_t line;
        std::uint8_t col;
    } cases[] = {
        {"on the second line", true, 7, 4, 2, 3}, {"beyond a line's end", true, 20, 3, 1, 16},
        {"below the text", true, 7, 6, 1, 1},     {"outside the window", true, 30, 4, 1, 1},
        {"the mouse off", false, 7, 4, 1, 1},
    };
    for (const auto& c : cases) {
        Editor editor("one\r\ntwo\r\nthree\x1a", 1000, config);
        platform::InstallMouseHandler();
        Settings.MemoKeyReader = platform::ReadKeyOrButton;
        Settings.MemoMouseEnabled = c.enabled;
        editor.machine().Mouse(platform::kLeftButton, c.x, c.y);
        // The button state 0 at the same place is the release after the press.
        editor.machine().Mouse(0, c.x, c.y);
        editor.Keys({platform::kEsc});
        EXPECT_EQ(editor.Edit(), mcExit) << c.what;
        EXPECT_EQ(editor.memo.m.CurLine, c.line) << c.what;
        EXPECT_EQ(editor.memo.m.CurCol, c.col) << c.what;
    }
}

TEST(EditMemo, TheRightButtonExits) {
    platform::MachineConfig config;
    config.mouse_present = true;
    Editor editor("one\x1a", 1000, config);
    platform::InstallMouseHandler();
    Settings.MemoKeyReader = platform::ReadKeyOrButton;
    Settings.MemoMouseEnabled = true;
    // The place is outside the window, and no Esc is queued, so the button alone must end the call
    // wherever it is used.
    editor.machine().Mouse(platform::kRightButton, 30, 20);
    editor.machine().Mouse(0, 30, 20);
    EXPECT_EQ(editor.Edit(), mcExit);
}

}  // namespace
}  // namespace vellmora::memo
