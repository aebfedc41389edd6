// The memo record and its text buffer: set-up, line lookups through the cache, and the three
// operations that change the line structure.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "memo/lines.h"
#include "tests/memo/memo_fixture.h"

namespace vellmora::memo {
namespace {

using testing::ErrorLog;
using testing::TestMemo;
using namespace std::string_literals;

// The expected length counts the 1Ah that ends the text, and the line count is one more than the
// number of CR LF pairs before it. "AB", CR LF, "CD", 1Ah gives 2 + 2 + 2 + 1 = 7 bytes and 2
// lines.
struct TextCase {
    std::string bytes;
    std::uint16_t text_len;
    std::int16_t line_count;
};

TEST(InitMemoText, TextEndsAtTheFirstEndOfTextByte) {
    // Where a hex digit follows 1Ah the literal is split in two, since the escape \x1a would
    // otherwise take in the letters A to F after it.
    const TextCase cases[] = {
        {"\x1a"s
         "AB\r\n",
         1, 1},  // 1Ah first: the empty text
        {"AB\r\nCD\x1a", 7, 2},
        {"AB\r\n\x1a", 5, 2},   // an empty last line after the pair
        {"A\rB\nC\x1a", 6, 1},  // lone CR and LF bytes separate nothing
        {"\r\n\r\n\x1a", 5, 3},
        {"AB\x1a"
         "CD\r\nEF\x1a",
         3, 1},  // the text ends at the first 1Ah
    };
    for (const TextCase& c : cases) {
        const TestMemo memo(c.bytes);
        EXPECT_EQ(memo.m.TextLen, c.text_len) << c.bytes;
        EXPECT_EQ(memo.m.LineCount, c.line_count) << c.bytes;
    }
}

TEST(InitMemoText, BufferWithoutEndOfTextHoldsTheEmptyText) {
    const TestMemo memo("abc", 10);  // the rest of the buffer is 'x', no 1Ah anywhere
    EXPECT_EQ(memo.m.TextLen, 1);
    EXPECT_EQ(memo.m.LineCount, 1);
    // The empty text is made by writing 1Ah over the first byte, so the 'a' that stood there is
    // gone and the length of 1 is that byte alone.
    EXPECT_EQ(memo.buffer[0], kEndOfText);
    EXPECT_EQ(CheckMemoText(memo.m), "");
}

TEST(InitMemoText, PutsCursorViewAndCacheOnLineOne) {
    TestMemo memo("a\r\nb\r\nc\x1a");
    memo.m.CurLine = memo.m.TopLine = memo.m.CacheLine = 3;
    memo.m.CurLineStart = memo.m.TopLineStart = memo.m.CachePos = 7;
    memo.m.CurCol = 9;
    memo.m.HorizOffset = 4;
    memo.m.Modified = true;
    InitMemoText(memo.m, 1000, memo.buffer.data());
    EXPECT_EQ(memo.m.CurCol, 1);
    EXPECT_EQ(memo.m.HorizOffset, 0);
    EXPECT_FALSE(memo.m.Modified);
    EXPECT_EQ(CheckMemoText(memo.m), "");  // line fields all back on line 1
    EXPECT_EQ(memo.m.CurLine, 1);
}

// A margin of 0 becomes the window's right column, which is also its width as the window starts at
// column 1; 200 is cut to 127, and 50 stays. A line limit of 0 or less becomes 32767, and a
// positive one is kept.
TEST(InitMemo, MarginAndLineLimitFollowTheirRules) {
    struct Case {
        std::uint8_t right;  // window from column 1
        std::uint8_t margin;
        std::int16_t max_lines;
        std::uint8_t want_margin;
        std::int16_t want_max_lines;
    } cases[] = {
        {80, 0, 0, 80, 32767}, {80, 200, -5, 127, 32767},    {80, 50, 10, 50, 10},
        {40, 0, 1, 40, 1},     {80, 127, 32767, 127, 32767},
    };
    for (const Case& c : cases) {
        std::uint8_t buffer[8] = "\x1a";
        MemoRecord m;
        // Set beforehand so that the check below shows InitMemo clearing the flag, not a default
        // that happened to be false.
        m.ReadOnly = true;
        InitMemo(m, {.WinLeft = 1,
                     .WinTop = 2,
                     .WinRight = c.right,
                     .WinBottom = 13,
                     .NormalAttr = 0x1B,
                     .CtrlAttr = 0x1C,
                     .InsertMode = true,
                     .IndentMode = true,
                     .TabSize = 4,
                     .HelpIndex = 7,
                     .Margin = c.margin,
                     .MaxLines = c.max_lines,
                     .BufSize = sizeof buffer,
                     .Buffer = buffer});
        EXPECT_EQ(m.Margin, c.want_margin) << int{c.margin};
        EXPECT_EQ(m.MaxLines, c.want_max_lines) << c.max_lines;
        EXPECT_FALSE(m.ReadOnly);
        EXPECT_EQ(m.WinRight, c.right);
        EXPECT_EQ(m.WinBottom, 13);
        EXPECT_EQ(m.CtrlAttr, 0x1C);
        EXPECT_EQ(m.HelpIndex, 7);
        EXPECT_EQ(m.TabSize, 4);
        EXPECT_TRUE(m.IndentMode);
        EXPECT_EQ(m.BufSize, sizeof buffer);
    }
}

TEST(LineLength, CountsTheLineWithoutItsSeparatorOrEndOfText) {
    TestMemo memo("AB\r\n\r\nA\rZ\x1a");
    const std::uint16_t lengths[] = {2, 0, 3, 0, 0};  // lines 4 and 5 do not exist
    for (std::int16_t line = 1; line <= 5; ++line)
        EXPECT_EQ(LineLength(memo.m, line), lengths[line - 1]) << "line " << line;
}

TEST(GetMemoLine, CopiesAtMost255BytesAndNothingPastTheText) {
    const std::string long_line(300, 'q');
    TestMemo memo("first\r\n" + long_line + "\x1a");
    // The string starts with other contents, and the calls go from long to short to missing line,
    // so leftovers of an earlier result would show in the next one.
    platform::String s = "junk";
    GetMemoLine(memo.m, 2, s);
    EXPECT_EQ(s.view(), long_line.substr(0, 255));
    GetMemoLine(memo.m, 1, s);
    EXPECT_EQ(s.view(), "first");
    GetMemoLine(memo.m, 3, s);
    EXPECT_EQ(s.view(), "");
    // The limit of 255 belongs to the copy only; the line itself keeps its full length of 300.
    EXPECT_EQ(LineLength(memo.m, 2), 300);
}

// A text of lines of many lengths, empty ones and ones holding a lone CR among them, with the
// start of every line as a plain scan finds it.
struct WalkText {
    WalkText() {
        std::string text;
        for (int line = 1; line <= 150; ++line) {
            // Positions count from 1, so a line starts one past the bytes written so far: the
            // first at 1.
            starts.push_back(static_cast<std::uint16_t>(text.size() + 1));
            text += std::string(static_cast<std::size_t>(line * 7 % 23), 'a' + line % 26);
            // A CR without LF must not be taken for the end of a line by a walk in either
            // direction.
            if (line % 10 == 0) text += "\rz";
            if (line < 150) text += "\r\n";
        }
        memo = std::make_unique<TestMemo>(text + "\x1a", 4000);
    }
    std::vector<std::uint16_t> starts;
    std::unique_ptr<TestMemo> memo;
};

TEST(LineStart, AgreesInAscendingDescendingAndRandomOrder) {
    WalkText walk;
    MemoRecord& m = walk.memo->m;
    ASSERT_EQ(m.LineCount, 150);

    std::vector<std::int16_t> order(150);
    for (std::int16_t i = 0; i < 150; ++i)
        order[i] = static_cast<std::int16_t>(i + 1);
    // All visits share one record, so each lookup starts from the cache the one before left
    // behind. Checking the whole record after each lookup catches a wrong cache at once, before a
    // later walk builds on it.
    auto visit = [&](const char* how) {
        for (const std::int16_t line : order) {
            ASSERT_EQ(LineStart(m, line), walk.starts[line - 1]) << how << " line " << line;
            ASSERT_EQ(m.CacheLine, line);
            ASSERT_EQ(CheckMemoText(m), "") << how;
        }
    };
    visit("ascending");
    std::reverse(order.begin(), order.end());
    visit("descending");
    // The fixed seed gives the same generator output on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        visit("random");
    }
}

TEST(LineStart, PastTheLastLineKeepsTheCacheTrue) {
    TestMemo memo("ab\r\ncd\x1a");
    EXPECT_EQ(LineStart(memo.m, 5), 5);  // the walk stops on the last line
    EXPECT_EQ(CheckMemoText(memo.m), "");
    EXPECT_EQ(LineStart(memo.m, 1), 1);
}

// The sum of TextLen, the wanted bytes and the pending growth may reach BufSize - 2, here 8. One
// more byte gives 9 and is refused; 3 wanted with -3 pending stays at 8 and fits.
TEST(HasRoom, KeepsTwoBytesFreeAndCountsPendingGrowth) {
    struct Case {
        std::int16_t wanted, pending;
        bool room;
    } cases[] = {
        {1, 0, false}, {0, 0, true}, {0, 1, false}, {1, -1, true}, {3, -3, true}, {-5, 5, true},
    };
    TestMemo memo("1234567\x1a", 10);  // TextLen 8 of 10
    for (const Case& c : cases) {
        // A new log for each case, so that a refusal must report exactly one error and a success
        // none.
        const ErrorLog log;
        EXPECT_EQ(HasRoom(memo.m, c.wanted, c.pending), c.room) << c.wanted << " " << c.pending;
        EXPECT_EQ(log.codes(),
                  c.room ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{kBufferFull});
    }
}

TEST(HasRoom, DoesNotWrapAroundNearTheTopOfSixteenBits) {
    TestMemo memo("a\x1a", 65535);
    memo.m.TextLen = 65530;  // only the comparison is asked here
    const ErrorLog log;
    // In 16 bits 65530 + 10 would wrap to 4 and seem to fit. The next call asks for 3 bytes and
    // reaches 65533, exactly two below the buffer's size.
    EXPECT_FALSE(HasRoom(memo.m, 10, 0));
    EXPECT_TRUE(HasRoom(memo.m, 3, 0));
}

// The column counts from 1 and names the first character that goes to the new line; one past the
// line's length puts an empty line after it.
struct BreakCase {
    std::string text;
    std::int16_t line;
    std::uint8_t col;
    std::string want;
};

TEST(InsertLineBreak, SplitsBeforeTheColumnAndDropsTheBlanksBeforeIt) {
    const BreakCase cases[] = {
        {"abc   def\x1a", 1, 7, "abc\r\ndef\x1a"},      // three blanks dropped
        {"abc   def\x1a", 1, 5, "abc\r\n  def\x1a"},    // only the blanks before the split
        {"abc   def\x1a", 1, 1, "\r\nabc   def\x1a"},   // an empty line before it
        {"abc   def\x1a", 1, 10, "abc   def\r\n\x1a"},  // an empty line after it
        {"abc\r\nxy\x1a", 1, 4, "abc\r\n\r\nxy\x1a"},
        {"   ab\x1a", 1, 4, "\r\nab\x1a"},                 // blanks back to the text's start
        {"one\r\n  two\x1a", 2, 3, "one\r\n\r\ntwo\x1a"},  // the scan stops at the LF before
        {"one\r\nt\rwo\x1a", 2, 3, "one\r\nt\r\r\nwo\x1a"},
    };
    for (const BreakCase& c : cases) {
        TestMemo memo(c.text);
        EditState edit(memo.m);
        const ErrorLog log;
        ASSERT_TRUE(InsertLineBreak(edit, c.line, c.col)) << c.text;
        EXPECT_EQ(memo.Text(), c.want) << c.text << " at " << int{c.col};
        EXPECT_EQ(CheckMemoText(memo.m), "") << c.text;
        EXPECT_TRUE(memo.m.Modified);
        // A successful break marks both the record and the edit state; the refusals tested below
        // must leave both marks alone.
        EXPECT_TRUE(edit.TextChanged);
        EXPECT_TRUE(log.codes().empty());
    }
}

TEST(InsertLineBreak, RefusesWithoutRoomAndChangesNothing) {
    // TextLen 8 of 10: two more bytes would leave no two free.
    TestMemo memo("abcdefg\x1a", 10);
    EditState edit(memo.m);
    const ErrorLog log;
    EXPECT_FALSE(InsertLineBreak(edit, 1, 4));
    EXPECT_EQ(memo.Text(), "abcdefg\x1a");
    // The error is reported once, and the text and both flags are as before: the room is checked
    // before a byte is moved.
    EXPECT_EQ(log.codes(), std::vector<std::uint16_t>{kBufferFull});
    EXPECT_FALSE(memo.m.Modified);
    EXPECT_FALSE(edit.TextChanged);

    // The pending growth of the line being edited counts as well.
    TestMemo roomy("abcdefg\x1a", 12);
    EditState pending(roomy.m);
    // The pending growth is the length of LineBuf less that of SavedLine, here 8 - 7 = 1. The
    // break would need 8 + 2 + 1 = 11 bytes where only 10 may be used. With the two strings equal
    // it needs 10 and goes through.
    pending.LineBuf = "abcdefgh";
    pending.SavedLine = "abcdefg";
    EXPECT_FALSE(InsertLineBreak(pending, 1, 4));
    pending.LineBuf = pending.SavedLine;
    EXPECT_TRUE(InsertLineBreak(pending, 1, 4));
}

TEST(InsertLineBreak, DroppingBlanksNeedsNoRoomForTheWholeBreak) {
    // TextLen is 8 and may not pass 8. The break adds two bytes but drops three, so 8 + 2 - 3 = 7
    // fits, though two bytes more without the dropping would not.
    TestMemo memo("ab   cd\x1a", 10);  // full for a plain break; the three blanks make room
    EditState edit(memo.m);
    const ErrorLog log;
    EXPECT_TRUE(InsertLineBreak(edit, 1, 6));
    EXPECT_EQ(memo.Text(), "ab\r\ncd\x1a");
    EXPECT_EQ(memo.m.TextLen, 7);
}

TEST(InsertLineBreak, StopsAtTheLineLimit) {
    TestMemo memo("a\r\nb\r\nc\x1a");
    // The text already has three lines, so the limit is reached although the buffer has room. The
    // refusal is told apart by its own error code.
    memo.m.MaxLines = 3;
    EditState edit(memo.m);
    const ErrorLog log;
    EXPECT_FALSE(InsertLineBreak(edit, 2, 1));
    EXPECT_EQ(memo.Text(), "a\r\nb\r\nc\x1a");
    EXPECT_EQ(log.codes(), std::vector<std::uint16_t>{kLineLimitReached});
    EXPECT_FALSE(memo.m.Modified);

    // Raising the limit by one is enough for the same break to succeed, and the text then stands
    // at the limit again.
    memo.m.MaxLines = 4;
    EXPECT_FALSE(AtLineLimit(memo.m));
    EXPECT_TRUE(InsertLineBreak(edit, 2, 1));
    EXPECT_EQ(memo.m.LineCount, 4);
}

TEST(DeleteLine, RemovesTheLineAndItsSeparator) {
    TestMemo memo("one\r\ntwo\r\nthree\x1a");
    EditState edit(memo.m);
    DeleteLine(edit, 2);
    EXPECT_EQ(memo.Text(), "one\r\nthree\x1a");
    EXPECT_EQ(CheckMemoText(memo.m), "");
    EXPECT_TRUE(memo.m.Modified);
    EXPECT_TRUE(edit.TextChanged);
    DeleteLine(edit, 1);
    EXPECT_EQ(memo.Text(), "three\x1a");
    // With a single line left the call changes nothing, neither the characters nor the line count.
    DeleteLine(edit, 1);  // the last line stays
    EXPECT_EQ(memo.Text(), "three\x1a");
    EXPECT_EQ(CheckMemoText(memo.m), "");
}

TEST(JoinLine, AppendsTheLineToTheOneBeforeAndMovesTheCacheThere) {
    TestMemo memo("one\r\ntwo\r\nthree\x1a");
    EditState edit(memo.m);
    LineStart(memo.m, 3);
    JoinLine(edit, 3);
    EXPECT_EQ(memo.Text(), "one\r\ntwothree\x1a");
    EXPECT_EQ(memo.m.CacheLine, 2);
    EXPECT_EQ(memo.m.CachePos, 6);
    EXPECT_EQ(CheckMemoText(memo.m), "");
    JoinLine(edit, 2);
    EXPECT_EQ(memo.Text(), "onetwothree\x1a");
    EXPECT_EQ(memo.m.CacheLine, 1);
    EXPECT_EQ(CheckMemoText(memo.m), "");
    EXPECT_TRUE(memo.m.Modified);
    EXPECT_TRUE(edit.TextChanged);
}

// Random splits, deletions and joins against a list of lines, the text checked after each.
TEST(LineOperations, KeepTheTextInStepWithAListOfLines) {
    // The list is the model: each step makes the same change to it and to the memo. After each
    // step the record is checked and the line counts compared, and the default case compares
    // contents.
    std::vector<std::string> lines;
    TestMemo memo("\x1a", 600);
    EditState edit(memo.m);
    // Writes the list into the memo's own buffer and sets the record up again. The list must not
    // be empty, because the last line's CR LF is what gets replaced by 1Ah.
    auto load = [&] {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        text.replace(text.size() - 2, 2, "\x1a");
        std::copy(text.begin(), text.end(), memo.buffer.begin());
        InitMemoText(memo.m, 600, memo.buffer.data());
    };
    lines = {"alpha beta", "", "  gamma", "delta   epsilon", "z"};
    load();
    const ErrorLog log;

    std::mt19937 random(11);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
    for (int step = 0; step < 3000; ++step) {
        const int count = static_cast<int>(lines.size());
        switch (pick(0, 3)) {
            case 0: {
                const int line = pick(1, count);
                const std::string split = lines[line - 1];
                const int col = pick(1, static_cast<int>(split.size()) + 1);
                std::string head = split.substr(0, col - 1);
                // When the head is all blanks, find_last_not_of gives npos; adding 1 wraps to 0,
                // so the whole head is erased.
                head.erase(head.find_last_not_of(' ') + 1);
                const std::size_t dropped = col - 1 - head.size();
                // The same rule as HasRoom, worked out independently: two bytes for CR LF and two
                // that must stay free, less the blanks dropped. Splitting "abc   def" at column 7
                // drops 7 - 1 - 3 = 3.
                const bool room = memo.m.TextLen + 2 + 2 - dropped <= memo.m.BufSize;
                ASSERT_EQ(InsertLineBreak(edit, static_cast<std::int16_t>(line),
                                          static_cast<std::uint8_t>(col)),
                          room);
                // A refused break must leave the text alone, so the list is left alone too.
                if (room) {
                    lines[line - 1] = head;
                    lines.insert(lines.begin() + line, split.substr(col - 1));
                }
                break;
            }
            case 1:
                if (count > 1) {
                    // The last line is never picked, because DeleteLine treats it differently from
                    // the others.
                    const int line = pick(1, count - 1);
                    DeleteLine(edit, static_cast<std::int16_t>(line));
                    lines.erase(lines.begin() + line - 1);
                }
                break;
            case 2:
                if (count > 1) {
                    const int line = pick(2, count);
                    JoinLine(edit, static_cast<std::int16_t>(line));
                    lines[line - 2] += lines[line - 1];
                    lines.erase(lines.begin() + line - 1);
                }
                break;
            default: {
                const int line = pick(1, count);
                platform::String s;
                // Besides comparing a line, this lookup moves the cache to a random place for the
                // next change to start from.
                GetMemoLine(memo.m, static_cast<std::int16_t>(line), s);
                ASSERT_EQ(s.view(), std::string_view(lines[line - 1]).substr(0, 255));
                break;
            }
        }
        ASSERT_EQ(CheckMemoText(memo.m), "") << "step " << step;
        ASSERT_EQ(memo.m.LineCount, static_cast<std::int16_t>(lines.size())) << "step " << step;
        // Deletions and joins would wear the text down to one line and then have nothing to do.
        // Adding a line and loading again keeps all the operations in play.
        if (lines.size() < 3) {
            lines.push_back("more words  here");
            load();
        }
    }
}

}  // namespace
}  // namespace vellmora::memo
