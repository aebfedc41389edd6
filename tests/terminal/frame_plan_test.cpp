// The frame's plan read as a person would say it: two frames in, "scroll rows 2-7 up by 1, write
// row 7" out. The renderer tests show that the bytes of a plan bring the terminal to the frame;
// these show which plan two frames get.

#include "platform/terminal/frame_plan.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace vellmora::platform::terminal {
namespace {

// Plans the step from one small frame to the next and compares the plan, put into words, with the
// expected line. Rows builds the frames from strings and Describe turns a plan into text, so a
// failing case reads as two sentences side by side. The planner carries state between calls: the
// first Plan tells it what the terminal shows, and the plan under test is what the next call
// returns. The pen passed with each call says in which colour and on which cell the terminal
// stands, and the order of the steps can depend on it.
constexpr std::uint16_t kCols = 20;

// A 20-column frame of the given rows, each padded with blanks, in white on blue; a row may begin
// with '#' to be written in yellow on cyan instead (a highlight), the '#' itself a blank.
Frame Rows(std::initializer_list<std::string_view> rows, std::uint8_t cursor_col = 1,
           std::uint8_t cursor_row = 1) {
    Frame frame;
    frame.cols = kCols;
    frame.rows = static_cast<std::uint16_t>(rows.size());
    // The size in cells is fixed here, before the loop indexes by row and column; text shorter
    // than the row leaves its padding to the loop.
    frame.cells.assign(std::size_t{kCols} * frame.rows, Cell{' ', 0x1F});
    std::size_t r = 0;
    for (std::string_view text : rows) {
        // The first character settles the colour of the whole row, padding included, so a
        // highlighted row differs from a plain one in its blanks too.
        const TextAttr attr = !text.empty() && text[0] == '#' ? 0x3E : 0x1F;
        for (std::size_t c = 0; c < kCols; ++c) {
            // Text past column 20 is cut off. A '#' anywhere in the row becomes a blank, not just
            // the leading one, so it cannot be used as a visible character.
            const char ch = c < text.size() && text[c] != '#' ? text[c] : ' ';
            frame.cells[r * kCols + c] = {static_cast<std::uint8_t>(ch), attr};
        }
        ++r;
    }
    frame.cursor_col = cursor_col;
    frame.cursor_row = cursor_row;
    // Row 0 stands for no cursor: Rows(..., 0, 0) gives a frame whose cursor is hidden, so its
    // place cannot affect the plan's order.
    if (cursor_row == 0) frame.shape = CursorShape::Hidden;
    return frame;
}

// Parts come out in the order clear, scroll, then the steps as the plan holds them, so the text
// also checks the order of the steps. A plan that does nothing gives an empty string.
std::string Describe(const FramePlan& plan) {
    std::string text;
    // The separator goes before a part, and only when there is text already, so no caller needs to
    // know whether it is the first.
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    if (plan.clear) add("clear");
    // A shift of 0 means no scroll. The sign gives the direction and is printed as a word, hence
    // the absolute value below.
    if (plan.band.by != 0) {
        add("scroll " + std::to_string(plan.band.top) + "-" + std::to_string(plan.band.bottom) +
            (plan.band.by > 0 ? " up " : " down ") + std::to_string(std::abs(plan.band.by)) +
            (plan.band.fill == kUnknownFill ? "" : " into blanks"));
    }
    for (const Step& step : plan.steps) {
        const std::string row = std::to_string(step.row) + " ";
        // A step's columns count from 0 and its end is exclusive. Adding 1 to the start alone
        // gives a span counted from 1 with both ends included: from 4 and to 5 read "5-5", a count
        // of 1.
        const std::string from = std::to_string(step.from + 1);
        const std::string span = from + "-" + std::to_string(step.to);
        const std::string count = std::to_string(step.to - step.from);
        // Cells that come in with an unknown fill get no suffix, so the text tells apart blanks
        // the plan can rely on and cells whose content it does not know.
        const std::string blanks = step.fill == kUnknownFill ? "" : " into blanks";
        switch (step.kind) {
            case Step::Kind::Insert:
                add(row + "insert " + count + " at " + from + blanks);
                break;
            case Step::Kind::Delete:
                add(row + "delete " + count + " at " + from + blanks);
                break;
            case Step::Kind::Write:
                add(row + "write " + span);
                break;
            case Step::Kind::Erase:
                add(row + "erase " + span);
                break;
            case Step::Kind::EraseToEnd:
                // Only the start is printed, since the erase runs to the row's end.
                add(row + "erase from " + from);
                break;
        }
    }
    return text;
}

// Each case holds its frames by value, and the name is printed when the plan differs.
struct Case {
    const char* name;
    Frame before, after;
    const char* plan;
};

// On a terminal with every ability (xterm), the frame's size.
TEST(FramePlan, TwoFrames) {
    const Case cases[] = {
        {"nothing changed", Rows({"one", "two"}), Rows({"one", "two"}), ""},
        {"a list scrolled up by one: the row that comes in is written, its blanks come in erased",
         Rows({"title", "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "status"}),
         Rows({"title", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "status"}),
         "scroll 2-7 up 1 into blanks; 7 write 1-3"},
        {"scrolled down by two, the status line changed beside",
         Rows({"title", "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "status 1"}),
         Rows({"title", "omega", "psi", "alpha", "beta", "gamma", "delta", "status 2"}),
         "scroll 2-7 down 2 into blanks; 2 write 1-5; 3 write 1-3; 8 write 8-8"},
        {"two rows that swap places: scrolling one costs more than writing both",
         Rows({"alpha", "beta"}), Rows({"beta", "alpha"}), "1 write 1-5; 2 write 1-5"},
        {"a character typed into a line: the rest of it moves right",
         Rows({"", "SET BLASTER=A220 I5"}), Rows({"", "SET xBLASTER=A220 I5"}),
         "2 insert 1 at 5; 2 write 5-5"},
        {"a character deleted: the rest moves left, blanks come in at the row's end",
         Rows({"", "SET xBLASTER=A220 I5"}), Rows({"", "SET BLASTER=A220 I5"}),
         "2 delete 1 at 5 into blanks"},
        {"a line shortened: the blanks after it are erased to the row's end",
         Rows({"DEVICE=C:\\DOS\\X.SYS"}), Rows({"DEVICE="}), "1 erase from 8"},
        {"a short change is written through the unchanged cells between (gap under six)",
         Rows({"abcdefghij"}), Rows({"Abcdefghiz"}), "1 write 1-1; 1 write 10-10"},
        {"the highlight moves: the padding of an item in one colour is erased inside the row",
         Rows({"#Clean             |", " Games             |"}),
         Rows({" Clean             |", "#Games             |"}),
         "1 write 1-6; 1 erase 7-19; 1 write 20-20; 2 write 1-6; 2 erase 7-19; 2 write 20-20"},
        {"a change below the cursor's: the cursor's row goes last, the frame ends beside it",
         Rows({"", "SET ", "", "4"}, 1, 1), Rows({"", "SET x", "", "5"}, 6, 2),
         "4 write 1-1; 2 write 5-5"},
        {"the cursor's row is kept in its place where the cursor already stands at its change",
         Rows({"", "SET x", "", "5"}, 6, 2), Rows({"", "SET xy", "", "6"}, 7, 2),
         "2 write 6-6; 4 write 1-1"},
    };
    for (const Case& c : cases) {
        // A new planner for each case, so that no frame of an earlier case is taken for what the
        // terminal shows.
        FramePlanner planner(TerminalAbilities{});
        const Frame& after = c.after;
        // This plan is dropped; the call is made so that the planner knows the frame before.
        planner.Plan(c.before, Pen{0x1F, c.before.cursor_col, c.before.cursor_row}, kCols,
                     static_cast<std::uint16_t>(after.rows));
        // The pen stands on the cursor of the frame before. In the last case that is column 6 of
        // row 2, just where the change begins, so row 2 goes first; in the case above it is column
        // 1 of row 1, and row 2 goes last.
        EXPECT_EQ(Describe(planner.Plan(after, Pen{0x1F, c.before.cursor_col, c.before.cursor_row},
                                        kCols, after.rows)),
                  c.plan)
            << c.name;
    }
}

// The mouse pointer over a blank changes only the cell's colour: the cell is written, not brought
// in by an insert (which would take the terminal's foreground, not the program's).
TEST(FramePlan, ABlankThatChangesColourIsWritten) {
    const Frame before = Rows({"ab"});
    Frame after = before;
    // Index 5 is column 6 of row 1, a blank in the padding after "ab".
    after.cells[5] = {' ', 0x4F};
    FramePlanner planner(TerminalAbilities{});
    planner.Plan(before, Pen{0x1F, 1, 1}, kCols, 1);
    EXPECT_EQ(Describe(planner.Plan(after, Pen{0x1F, 1, 1}, kCols, 1)), "1 write 6-6");
    // The way back: the planner now holds the frame with the changed cell, and the pen is where
    // that write left it, in its colour and one column further.
    EXPECT_EQ(Describe(planner.Plan(before, Pen{0x4F, 7, 1}, kCols, 1)), "1 write 6-6");
}

// What a terminal lacks, and what an unknown terminal is: the plan uses only what there is.
TEST(FramePlan, WhatTheTerminalHasAndShows) {
    const Frame list =
        Rows({"title", "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "status"});
    const Frame scrolled =
        Rows({"title", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "status"});
    const Frame typed = Rows({"SET xBLASTER=A220 I5"});
    // The frames are references. The one built inside the table lives as long as the table,
    // because initializing an aggregate's reference member in braces extends the temporary's life.
    struct Row {
        const char* name;
        TerminalAbilities features;
        const Frame& before;
        const Frame& after;
        const char* plan;
    } rows[] = {
        {"no scroll regions: the rows are written again",
         {.scroll_regions = ScrollRegions::None},
         list,
         scrolled,
         "2 write 1-5; 3 write 1-5; 4 write 1-4; 5 write 1-7; 6 write 1-7; 7 write 1-4"},
        {"erases that do not take the background: a scroll's rows come in unknown",
         {.erase_in_background = false},
         list,
         scrolled,
         "scroll 2-7 up 1; 7 write 1-20"},
        {"no insert or delete of characters: the rest of the line is written",
         {.insert_delete_characters = false},
         Rows({"SET BLASTER=A220 I5"}),
         typed,
         "1 write 5-20"},
    };
    for (const Row& r : rows) {
        FramePlanner planner(r.features);
        planner.Plan(r.before, Pen{}, kCols, r.before.rows);
        EXPECT_EQ(Describe(planner.Plan(r.after, Pen{}, kCols, r.after.rows)), r.plan) << r.name;
    }

    // The first frame, a resize and a lost screen clear the terminal and write every row whole.
    FramePlanner planner(TerminalAbilities{});
    // "#two" becomes a blank and three letters, which is why its write covers columns 1-4 and its
    // erase starts at 5.
    const Frame two = Rows({"one", "#two"}, 0, 0);
    const char* whole = "clear; 1 write 1-3; 1 erase from 4; 2 write 1-4; 2 erase from 5";
    EXPECT_EQ(Describe(planner.Plan(two, Pen{}, kCols, 2)), whole);
    // Only the terminal's height changes, from 2 to 3 rows, and that is enough for a full redraw;
    // the frame has no third row, so no step names one.
    EXPECT_EQ(Describe(planner.Plan(two, Pen{}, kCols, 3)), whole);
    planner.Invalidate();
    EXPECT_EQ(Describe(planner.Plan(two, Pen{}, kCols, 3)), whole);
    // Same frame, same size and no Invalidate between: the plan is empty.
    EXPECT_EQ(Describe(planner.Plan(two, Pen{}, kCols, 3)), "");
}

}  // namespace
}  // namespace vellmora::platform::terminal
