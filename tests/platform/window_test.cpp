/*
 * Follows pop-up windows through their life: MakeWindow checks the rectangle and takes heap for a
 * record and a screen copy, DisplayWindow saves what lies beneath and draws, EraseTopWindow puts
 * it back, and DisposeWindow frees the memory. Shown windows form a stack, so the last one
 * displayed is erased first. The tests erase a window before disposing of it. Drawing is checked
 * through the headless machine's characters and attributes.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/runtime.h"

namespace vellmora::platform {
namespace {

// Text in 1Eh, the frame in 3Fh, the header in 31h.
WindowOptions Framed(std::string_view header) {
    // Each part has its own attribute, so one read back from the screen tells which part drew the
    // cell.
    return {.framed = true,
            .window_attr = 0x1E,
            .frame_attr = 0x3F,
            .header_attr = 0x31,
            .header = header};
}

// A 20 x 6 screen of '.' cells in 07h, with the cursor at (2, 3) in a text window of rows 2-5.
class Windows : public ::testing::Test {
  protected:
    // Window, cursor, attribute and cursor shape are all set here so that the erase test can
    // recognise them when they return.
    Windows() : machine({.cols = 20, .rows = 6}) {
        FastFill(120, '.', 1, 1, 0x07);
        SetWindow({1, 2, 20, 5});
        GotoXY(2, 2);
        SetTextAttr(0x17);
        SetCursorShape(CursorShape::Fat);
    }
    headless::Machine machine;
};

TEST_F(Windows, DisplayDrawsFrameHeaderAndClearedInside) {
    WindowRecord* w = MakeWindow({3, 2, 12, 5}, Framed("Pick"));
    ASSERT_NE(w, nullptr);
    // A frame takes one cell on each side: 3-12 becomes 4-11 and 2-5 becomes 3-4.
    EXPECT_EQ(w->inside, (Rect{4, 3, 11, 4}));
    ASSERT_TRUE(DisplayWindow(w));
    EXPECT_EQ(machine.Screen(),
              "....................\n"
              "..\xD5\xCD\xCDPick\xCD\xCD\xB8........\n"
              "..\xB3        \xB3........\n"
              "..\xB3        \xB3........\n"
              "..\xD4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBE........\n"
              "....................\n");
    EXPECT_EQ(machine.Attrs(3, 2, 10), "3F 3F 3F 31 31 31 31 3F 3F 3F");
    EXPECT_EQ(machine.Attrs(3, 3, 3), "3F 1E 1E");
    EXPECT_EQ(machine.Attrs(12, 5, 2), "3F 07");
    // Displaying also makes the inside the current text window, with its attribute and the cursor
    // in its first cell.
    EXPECT_EQ(GetWindow(), (Rect{4, 3, 11, 4}));
    EXPECT_EQ(GetTextAttr(), 0x1E);
    EXPECT_EQ(WhereXAbs(), 4);
    EXPECT_EQ(WhereYAbs(), 3);
    EraseTopWindow();
    DisposeWindow(w);
}

// A top frame line written with '<' for D5h, '>' for B8h and '=' for CDh.
std::string TopLine(std::string text) {
    for (char& c : text) {
        if (c == '<') c = '\xD5';
        if (c == '>') c = '\xB8';
        if (c == '=') c = '\xCD';
    }
    return text;
}

TEST_F(Windows, HeaderIsCutToTheWidthLessTwoAndCentred) {
    // Ten columns less two corners leave 8. An odd remainder goes to the right: "Odd" leaves 5,
    // split as 2 before and 3 after.
    struct Case {
        const char* header;
        const char* top_line;  // columns 3-12
    } cases[] = {
        {"", "<========>"},     {"A", "<===A====>"},        {"Odd", "<==Odd===>"},
        {"Pick", "<==Pick==>"}, {"Exactly8", "<Exactly8>"}, {"Longer than eight", "<Longer t>"},
    };
    for (const Case& c : cases) {
        WindowRecord* w = MakeWindow({3, 2, 12, 5}, Framed(c.header));
        ASSERT_NE(w, nullptr);
        // The header is already cut in the record, before anything is drawn.
        EXPECT_LE(w->header.size(), 8u);
        ASSERT_TRUE(DisplayWindow(w));
        EXPECT_EQ(machine.Chars(3, 2, 10), TopLine(c.top_line)) << c.header;
        EraseTopWindow();
        DisposeWindow(w);
    }
}

TEST_F(Windows, EraseGivesBackScreenWindowAttributeAndCursor) {
    const std::string before = machine.Screen();
    WindowRecord* outer = MakeWindow({1, 1, 20, 6}, {.framed = true,
                                                     .window_attr = 0x70,
                                                     .frame_attr = 0x70,
                                                     .header_attr = 0x70,
                                                     .header = "Outer"});
    // Both windows are made before either is shown, so the copy has to be taken at display time. A
    // copy taken here would bring back dots instead of the outer window.
    WindowRecord* inner =
        MakeWindow({5, 2, 9, 4},
                   {.framed = false, .window_attr = 0x4F, .frame_attr = 0x4F, .header_attr = 0x4F});
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(DisplayWindow(outer));
    // Cursor position and shape change after outer is shown; erasing inner must return to these
    // values, not to those outer started with.
    GotoXY(3, 2);
    SetCursorShape(CursorShape::Hidden);
    const std::string with_outer = machine.Screen();

    ASSERT_TRUE(DisplayWindow(inner));
    EXPECT_EQ(inner->inside, inner->rect);
    EXPECT_EQ(GetWindow(), (Rect{5, 2, 9, 4}));
    EXPECT_EQ(machine.Chars(4, 3, 7), "\x20\x20\x20\x20\x20\x20\x20");
    EXPECT_EQ(machine.Attrs(4, 3, 7), "70 4F 4F 4F 4F 4F 70");
    // This alters a cell and moves the cursor, giving the erase something to undo.
    Write("x");

    EraseTopWindow();
    EXPECT_EQ(machine.Screen(), with_outer);
    EXPECT_EQ(GetWindow(), (Rect{2, 2, 19, 5}));
    EXPECT_EQ(GetTextAttr(), 0x70);
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 2);
    EXPECT_EQ(GetCursorShape(), CursorShape::Hidden);

    // The second erase goes back to the state set by the fixture, including the Fat shape,
    // although the cursor was hidden while outer was up.
    EraseTopWindow();
    EXPECT_EQ(machine.Screen(), before);
    EXPECT_EQ(machine.Attrs(1, 1, 3), "07 07 07");
    EXPECT_EQ(GetWindow(), (Rect{1, 2, 20, 5}));
    EXPECT_EQ(GetTextAttr(), 0x17);
    EXPECT_EQ(WhereXAbs(), 2);
    EXPECT_EQ(WhereYAbs(), 3);
    EXPECT_EQ(GetCursorShape(), CursorShape::Fat);
    DisposeWindow(inner);
    DisposeWindow(outer);
}

TEST_F(Windows, MakeFailsWhenTheHeapCannotHoldRecordAndCopy) {
    // The copy holds 10 x 4 = 40 cells. The limits tried are nothing, the record alone, and one
    // byte short of both.
    const std::uint32_t copy = Rect{3, 2, 12, 5}.cells() * sizeof(Cell);
    for (const std::uint32_t limit : {0u, std::uint32_t(sizeof(WindowRecord)),
                                      std::uint32_t(sizeof(WindowRecord) + copy - 1)}) {
        SetHeapLimit(limit);
        EXPECT_EQ(MakeWindow({3, 2, 12, 5}, Framed("Pick")), nullptr) << limit;
        // With room for the record but not the copy, a record already taken has to be given back.
        EXPECT_EQ(MaxAvail(), limit) << "a failed make keeps nothing";
    }
    // An exact fit succeeds and leaves 0, so the header takes no further room from this heap.
    SetHeapLimit(sizeof(WindowRecord) + copy);
    WindowRecord* w = MakeWindow({3, 2, 12, 5}, Framed("Pick"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(MaxAvail(), 0u);
    DisposeWindow(w);
    EXPECT_EQ(MaxAvail(), sizeof(WindowRecord) + copy);
}

TEST_F(Windows, MakeFailsForAnEmptyInsideOrARectangleOffTheScreen) {
    // The first two are two columns wide and two rows high, which a frame uses up. The others pass
    // column 20, pass row 6, have left beyond right, or start at column 0.
    for (const Rect bad : {Rect{3, 2, 4, 5}, Rect{3, 2, 12, 3}, Rect{3, 2, 21, 5},
                           Rect{3, 2, 12, 7}, Rect{5, 2, 4, 5}, Rect{0, 1, 5, 5}}) {
        EXPECT_EQ(MakeWindow(bad, Framed("")), nullptr)
            << int(bad.left) << "," << int(bad.top) << "-" << int(bad.right) << ","
            << int(bad.bottom);
    }
    WindowRecord* w = MakeWindow({3, 2, 3, 2}, {.window_attr = 0x1E});
    EXPECT_NE(w, nullptr) << "one cell without a frame is a window";
    DisposeWindow(w);
}

TEST_F(Windows, AShownWindowCannotBeShownAgain) {
    WindowRecord* w = MakeWindow({3, 2, 12, 5}, Framed(""));
    ASSERT_TRUE(DisplayWindow(w));
    // A second display would save the window's own image over the copy of what lay beneath. The
    // refusal leaves the window shown, so one erase is enough before it can be displayed again.
    EXPECT_FALSE(DisplayWindow(w));
    EraseTopWindow();
    EXPECT_TRUE(DisplayWindow(w));
    EraseTopWindow();
    DisposeWindow(w);
    EXPECT_FALSE(DisplayWindow(nullptr));
}

}  // namespace
}  // namespace vellmora::platform
