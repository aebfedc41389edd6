// The screen after Alt-R on a text taller than the window: what the user sees when the editor next
// waits for a key, against the window drawn afresh from the same text and against a fixed screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memo/status.h"
#include "platform/keys.h"
#include "tests/memo/editor_fixture.h"
#include "tests/support/screen_snapshot.h"

namespace vellmora::memo {
namespace {

using namespace platform;
using testing::Editor;
using vellmora::testing::Snapshot;
using vellmora::testing::TakeSnapshot;

// Five paragraphs, indented or not, some lines past the window's width and one empty line among
// them: refilling at 18 columns makes 18 lines and scrolls the window several times.
constexpr std::string_view kText =
    "  one two three four five six\r\n"
    "seven eight\r\n"
    "\r\n"
    "alpha beta gamma delta epsilon zeta eta theta iota\r\n"
    "  kappa\r\n"
    "lambda mu\r\n"
    "\r\n"
    "x\r\n"
    "y\r\n"
    "\r\n"
    "  red green blue cyan magenta yellow black white grey\r\n"
    "\r\n"
    "last words of the text go here\x1a";

// The screen (status line, window and cursor) and the window alone at every wait for a key.
struct Wait {
    Snapshot screen, window;
};
std::vector<Wait> waits;

TEST(ReformatText, LeavesTheScreenAsTheWindowDrawnAfreshWouldShowIt) {
    Editor editor(kText);
    MemoRecord& m = editor.memo.m;
    m.Margin = 18;
    m.IndentMode = true;
    Settings.StatusRow = 1;
    Settings.MemoStatusHook = [](const MemoRecord& memo) {
        ShowMemoStatus(memo);
        waits.push_back({TakeSnapshot(),
                         TakeSnapshot({memo.WinLeft, memo.WinTop, memo.WinRight, memo.WinBottom})});
    };
    waits.clear();
    editor.Keys({AltKey('R'), kEsc});
    editor.Edit();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(editor.Lines(),
              (std::vector<std::string>{"  one two three", "  four five six", "  seven eight", "",
                                        "alpha beta gamma", "delta epsilon zeta", "eta theta iota",
                                        "kappa lambda mu", "", "x y", "", "  red green blue",
                                        "  cyan magenta", "  yellow black", "  white grey", "",
                                        "last words of the", "text go here"}));
    // The window follows the cursor to the text's end, which stays on the last line after "here".
    EXPECT_TRUE(vellmora::testing::SameScreen(vellmora::testing::ParseSnapshot(R"(
        | Line: 18     Column: 13    22%  Insert: On   Indent: On   Word wrap: Off  SAVE
        |
        |      yellow black
        |      white grey
        |
        |    last words of the
        |    text go here
        attr a=0F b=07
        |a
        |b
        cursor 17,7 fat
    )"),
                                              waits[1].screen));

    // The edit call's end draws the window from the text as Alt-R left it.
    Snapshot window = waits[1].window;
    window.cursor.reset();
    EXPECT_TRUE(vellmora::testing::ScreenIs(window));
}

}  // namespace
}  // namespace vellmora::memo
