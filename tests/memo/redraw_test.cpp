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
using ::vellmora::testing::CursorState;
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

// Keys typed ahead (a paste) are drawn once the editor has taken them, not after each; what the
// user sees when the editor next waits is what typing them one at a time shows: the window
// scrolled sideways to the cursor, the line split by Enter, the cursor and the status.
TEST(Redraw, TextTypedAheadShowsAsTypedOneAtATime) {
    // Past the window's right edge, Enter, more: 15 keys, which fill the queue.
    const std::string typed = "abcdefghij\rklmn";
    std::optional<Snapshot> one_at_a_time;
    std::size_t changed = 0;
    std::string where;
    std::optional<CursorState> cursor;
    for (const bool ahead : {false, true}) {
        testing::Editor editor("first\r\nsecond line of it\r\nthird\x1a");
        editor.Place(2, 12);
        if (ahead) {
            for (const char ch : typed)
                editor.machine().Typeahead({CharKey(static_cast<std::uint8_t>(ch))});
        } else {
            editor.Type(typed);
        }
        editor.machine().Do([&] {
            EXPECT_EQ(editor.turns.back().col, 5) << (ahead ? "typed ahead" : "one at a time");
            if (!ahead) {
                one_at_a_time = TakeSnapshot();
                return;
            }
            changed = ChangedCells(*one_at_a_time);
            where = WhereChanged(*one_at_a_time);
            cursor = TakeSnapshot().cursor;
        });
        editor.Keys({kEsc});
        editor.Edit();
    }
    EXPECT_EQ(changed, 0u) << where;
    EXPECT_EQ(cursor, one_at_a_time->cursor);
}

}  // namespace
}  // namespace vellmora::memo
