// How much of the screen one key rewrites. Before the key, every row of the window but the
// cursor's is marked with a pattern the editor never writes; a row the editor draws again shows
// as changed cells even where its text is the same. A typed character must rewrite only the
// cells of its line that move, and a Down inside the window only the new line's row, so that no
// later change can make every key redraw the window.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/keys.h"
#include "platform/screen.h"
#include "tests/memo/editor_fixture.h"
#include "tests/support/screen_snapshot.h"

namespace vellmora::memo {
namespace {

using namespace platform;
using ::vellmora::testing::ChangedCells;
using ::vellmora::testing::Snapshot;
using ::vellmora::testing::TakeSnapshot;
using ::vellmora::testing::WhereChanged;

// At the first turn the hook marks the window and takes the snapshot; at the second it counts.
struct Watch {
    std::optional<Snapshot> marked;
    std::size_t changed = 0;
    std::string where;
    int turn = 0;
};
Watch watch;

void MarkThenCount(const MemoRecord& m) {
    if (watch.turn++ == 0) {
        for (std::uint8_t row = m.WinTop; row <= m.WinBottom; ++row) {
            if (row != m.CurLine - m.TopLine + m.WinTop)
                FastFill(static_cast<std::uint16_t>(m.WinRight - m.WinLeft + 1), '\xB1', row,
                         m.WinLeft, 0x70);
        }
        watch.marked = TakeSnapshot();
    } else if (watch.turn == 2) {
        watch.changed = ChangedCells(*watch.marked);
        watch.where = WhereChanged(*watch.marked);
    }
}

TEST(Redraw, ATypedCharacterRewritesOnlyWhatMovesOnItsLine) {
    testing::Editor editor("first\r\nsecond\r\nthird\x1a");
    editor.Place(2, 3);
    watch = {};
    Settings.MemoStatusHook = MarkThenCount;
    editor.Type("x").Keys({kEsc});
    editor.Edit();
    EXPECT_EQ(watch.where, "4:7-11") << "\"second\" became \"sexcond\"";
    EXPECT_EQ(watch.changed, 5u);
}

TEST(Redraw, ADownInsideTheWindowRewritesOnlyTheNewLinesRow) {
    testing::Editor editor("first\r\nsecond\r\nthird\x1a");
    watch = {};
    Settings.MemoStatusHook = MarkThenCount;
    editor.Keys({kDown, kEsc});
    editor.Edit();
    EXPECT_EQ(watch.where, "4:5-24");
    EXPECT_EQ(watch.changed, 20u);
}

}  // namespace
}  // namespace vellmora::memo
