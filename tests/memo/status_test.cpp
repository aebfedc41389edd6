// The status line and the error message, the two hooks the program installs.

#include "memo/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memo/settings.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "tests/memo/memo_fixture.h"
#include "tests/support/program_state.h"

namespace vellmora::memo {
namespace {

using platform::CharKey;
using platform::headless::Machine;
using testing::TestMemo;

// One memo state and the full 80-column row it must give. The share is text_len * 100 / (buf_size
// - 2), two bytes of the buffer being kept out of the count: 500 of 1000 gives 50%, and 3 in a
// buffer of 3 gives 3 / 1, hence 300%.
struct StatusCase {
    const char* what;
    std::int16_t line;
    std::uint8_t col;
    std::uint16_t text_len, buf_size;
    bool insert, indent, wrap, modified;
    std::string row;
};

// No StatusRow is set here, so row 2 is where the default settings put the line. The cases take
// the numbers to their widest, a five-digit line and a three-digit column, to show that the fields
// after them keep their positions.
TEST(ShowMemoStatus, FillsTheTemplatePositions) {
    const StatusCase cases[] = {
        {"line 12, column 7, half full", 12, 7, 500, 1002, true, false, false, false,
         " Line: 12     Column: 7     50%  Insert: On   Indent: Off  Word wrap: Off       "},
        {"empty full-size buffer", 1, 1, 1, 65521, false, false, false, false,
         " Line: 1      Column: 1      0%  Insert: Off  Indent: Off  Word wrap: Off       "},
        {"everything on", 32767, 128, 65519, 65521, true, true, true, true,
         " Line: 32767  Column: 128  100%  Insert: On   Indent: On   Word wrap: On   SAVE "},
        {"smallest buffer", 3, 255, 3, 3, false, true, false, true,
         " Line: 3      Column: 255  300%  Insert: Off  Indent: On   Word wrap: Off  SAVE "},
    };
    for (const StatusCase& c : cases) {
        // A new machine for each case starts with a blank screen, which is what lets rows 1 and 3
        // show that nothing else was written.
        Machine machine;
        TestMemo memo("\x1a", 3);
        memo.m.CurLine = c.line;
        memo.m.CurCol = c.col;
        memo.m.TextLen = c.text_len;  // the status reads the numbers only
        memo.m.BufSize = c.buf_size;
        memo.m.InsertMode = c.insert;
        memo.m.IndentMode = c.indent;
        memo.m.WordWrap = c.wrap;
        memo.m.Modified = c.modified;
        ShowMemoStatus(memo.m);
        EXPECT_EQ(machine.Row(2), c.row) << c.what;
        // The share ends in column 31, so even 100% or 300% starts in column 28 and columns 26 and
        // 27 stay blank.
        EXPECT_EQ(machine.Chars(26, 2, 2), "  ") << c.what;  // the blanks before the share
        EXPECT_EQ(machine.Attrs(1, 2, 80), testing::Repeat("0F", 80)) << c.what;
        EXPECT_EQ(machine.Row(1), std::string(80, ' ')) << "only the status row is written";
        EXPECT_EQ(machine.Row(3), std::string(80, ' '));
    }
}

TEST(ShowMemoStatus, BlanksTheRestOfAWideRowInTheStatusAttribute) {
    platform::MachineConfig config;
    config.cols = 100;
    Machine machine(config);
    // The row is filled with another character and attribute first, so a cell that the status line
    // skips would show up.
    platform::FastFill(100, '#', 1, 1, 0x70);
    Settings.StatusRow = 1;
    Settings.StatusAttr = 0x2F;
    TestMemo memo("\x1a");
    ShowMemoStatus(memo.m);
    EXPECT_EQ(machine.Chars(1, 1, 8), " Line: 1");
    EXPECT_EQ(machine.Chars(81, 1, 20), std::string(20, ' '));
    // These three cells straddle the end of the 80-character template, where text gives way to
    // padding.
    EXPECT_EQ(machine.Attrs(80, 1, 3), "2F 2F 2F");
    EXPECT_EQ(machine.Attrs(100, 1, 1), "2F");
}

// The key reader the tests install: it notes what the message row showed and whether the
// pointer was on when the editor asked for a key, then reads the keyboard.
struct ReadLog {
    // Read is a static function with no object to hold its results, so the log lives in a
    // function-local static and outlasts each case. A case must clear it before use.
    static ReadLog& Get() {
        static ReadLog log;
        return log;
    }
    // The row and the pointer are noted before the key is taken, so each entry describes the
    // screen during the wait and not after it. The machine pointer must be set by then.
    static platform::KeyWord Read() {
        ReadLog& log = Get();
        log.rows.push_back(log.machine->Row(Settings.MessageRow));
        log.pointer_shown.push_back(platform::MouseVisible());
        const platform::KeyWord key = platform::ReadKeyWord();
        log.keys.push_back(key);
        return key;
    }
    const Machine* machine = nullptr;
    std::vector<std::string> rows;
    std::vector<bool> pointer_shown;
    std::vector<platform::KeyWord> keys;
};

TEST(ShowMemoError, ShowsTheMessageUntilAKeyAndConsumesIt) {
    // Codes 0 and 9 lie on either side of the four known ones and share the fallback text.
    const struct {
        std::uint16_t code;
        const char* message;
    } cases[] = {
        {1, "Edit buffer is full"},
        {2, "Line too long, carriage return inserted"},
        {3, "Limit on number of lines has been reached"},
        {4, "Limit on number of lines has been exceeded"},
        {9, "Unknown error"},
        {0, "Unknown error"},
    };
    for (const auto& c : cases) {
        vellmora::testing::ResetProgramState();
        platform::MachineConfig config;
        config.mouse_present = true;
        Machine machine(config);
        platform::ShowMouse();
        // Assigning an empty log drops the keys and rows of the previous case along with its
        // pointer to a machine that no longer exists.
        ReadLog& log = ReadLog::Get() = ReadLog{};
        log.machine = &machine;
        Settings.MemoKeyReader = ReadLog::Read;
        Settings.MessageAttr = 0x1F;
        platform::FastFill(80, '#', 1, 1, 0x70);

        // Both a and b are already waiting, so they must be read and dropped; x, the first key of
        // the script, dismisses the message and y remains.
        machine.Typeahead({CharKey('a'), CharKey('b')});  // typed before the message
        machine.Keys({CharKey('x'), CharKey('y')});
        TestMemo memo("\x1a");
        ShowMemoError(memo.m, c.code);

        std::string shown = std::string(c.message) + ". Press any key...";
        shown.resize(80, ' ');
        // An assertion that stops the test, since the calls to back() below need at least one
        // logged read.
        ASSERT_EQ(log.keys,
                  (std::vector<platform::KeyWord>{CharKey('a'), CharKey('b'), CharKey('x')}))
            << c.code;
        EXPECT_EQ(log.rows.back(), shown) << c.code;
        EXPECT_TRUE(log.pointer_shown.back()) << "the pointer is back while the key is awaited";
        EXPECT_EQ(machine.ScriptLeft(), 1u) << "the key after the dismissing one stays unread";
        EXPECT_FALSE(platform::KeyPressed());
        // Dismissal leaves the row blank in the message attribute; the # characters that stood
        // there before are not brought back.
        EXPECT_EQ(machine.Row(1), std::string(80, ' '));
        EXPECT_EQ(machine.Attrs(80, 1, 1), "1F");
        EXPECT_TRUE(platform::MouseVisible());
    }
}

}  // namespace
}  // namespace vellmora::memo
