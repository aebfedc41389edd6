// Loading a file into a memo buffer and saving a memo's text, on a temporary DOS drive.

#include "memo/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/memo/memo_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_drive.h"

namespace vellmora::memo {
namespace {

using testing::TestMemo;
using ::vellmora::testing::TempDrive;
using namespace std::string_literals;

// The outcome of one ReadMemoFile call, kept with the whole buffer so that a test can also look at
// bytes behind the text.
struct Loaded {
    MemoFileStatus status;
    // Starts at a size no file can have, so a test that expects 0 after a failed open shows that
    // ReadMemoFile stored the size itself.
    std::int32_t file_size = -1;
    std::vector<std::uint8_t> buffer;
    // The buffer's first n bytes; n must not exceed the buffer's size, since nothing checks it
    // here.
    std::string Bytes(std::size_t n) const { return {buffer.begin(), buffer.begin() + n}; }
};

Loaded Load(std::string_view name, std::uint16_t buf_size = 100) {
    Loaded loaded;
    // The 'x' filling makes a missing 1Ah, or a write past it, show up in the comparisons.
    loaded.buffer.assign(buf_size, 'x');
    loaded.status = ReadMemoFile(loaded.buffer.data(), buf_size, name, loaded.file_size);
    return loaded;
}

TEST(ReadMemoFile, NamesThatOpenNothingGiveTheEmptyText) {
    TempDrive drive;
    drive.MakeFolder("SUB");
    // A missing file in a folder that exists gives CannotOpen; only a missing folder gives
    // BadPath.
    const struct {
        const char* name;
        MemoFileStatus status;
    } cases[] = {
        {"", MemoFileStatus::CannotOpen},           {"A.BAT", MemoFileStatus::CannotOpen},
        {"SUB\\A.BAT", MemoFileStatus::CannotOpen}, {"NOFOLDER\\A.BAT", MemoFileStatus::BadPath},
        {"SUB", MemoFileStatus::CannotOpen},  // a folder
    };
    for (const auto& c : cases) {
        const Loaded loaded = Load(c.name);
        EXPECT_EQ(loaded.status, c.status) << c.name;
        EXPECT_EQ(loaded.file_size, 0) << c.name;
        EXPECT_EQ(loaded.buffer[0], kEndOfText) << c.name;
    }
    // The failed opens must not have created any of the named files.
    EXPECT_EQ(drive.Listing(), "SUB");
}

TEST(ReadMemoFile, TakesFilesUpToTheBufferSizeLessThree) {
    TempDrive drive;
    // The three bytes held back make 17 the limit for a buffer of 20. For a buffer of 2 the limit
    // is -1, so even an empty file is refused; in unsigned 16-bit arithmetic it would wrap to
    // 65535 and let everything in.
    const struct {
        std::uint16_t buf_size;
        std::size_t file_size;
        MemoFileStatus status;
    } cases[] = {
        {20, 17, MemoFileStatus::Ok},       {20, 18, MemoFileStatus::TooLarge},
        {3, 0, MemoFileStatus::Ok},         {2, 0, MemoFileStatus::TooLarge},
        {65521, 65518, MemoFileStatus::Ok}, {65521, 65519, MemoFileStatus::TooLarge},
    };
    for (const auto& c : cases) {
        const std::string bytes(c.file_size, 'q');
        drive.Write("F.SYS", bytes);
        const Loaded loaded = Load("F.SYS", c.buf_size);
        EXPECT_EQ(loaded.status, c.status) << c.file_size << " of " << c.buf_size;
        // The size is reported for a refused file too.
        EXPECT_EQ(loaded.file_size, static_cast<std::int32_t>(c.file_size));
        if (c.status == MemoFileStatus::Ok) {
            EXPECT_EQ(loaded.Bytes(c.file_size + 1), bytes + "\x1a");
        } else {
            // A refused file leaves the empty text, never a part of its bytes.
            EXPECT_EQ(loaded.buffer[0], kEndOfText);
        }
    }
}

// What the editor saves from a full buffer is one byte over the limit: the text and its 1Ah.
TEST(ReadMemoFile, TakesAFileOneByteOverTheLimitWhenThatByteEndsTheText) {
    TempDrive drive;
    const std::string q17(17, 'q');
    // With a buffer of 20 the limit is 17, and each file but the 19-byte one with two 1Ah bytes
    // has 18. The extra byte is forgiven only when it is a 1Ah in last place: an earlier 1Ah, as
    // in the fourth case, does not shorten the file. Widening counts as well: 16 letters and a
    // lone LF become 18 bytes of text, while 15 letters and CR LF stay at 17.
    const struct {
        std::string file;
        MemoFileStatus status;
        std::string text;  // the buffer's text, up to its end marker
    } cases[] = {
        {q17 + "\x1a", MemoFileStatus::Ok, q17},
        {q17 + "q", MemoFileStatus::TooLarge, ""},
        {q17 + "\x1a\x1a", MemoFileStatus::TooLarge, ""},
        {"q\x1a" + std::string(16, 'z'), MemoFileStatus::TooLarge, ""},
        {std::string(16, 'q') + "\n\x1a", MemoFileStatus::TooLarge, ""},  // 18 once widened
        {std::string(15, 'q') + "\r\n\x1a", MemoFileStatus::Ok, std::string(15, 'q') + "\r\n"},
    };
    for (const auto& c : cases) {
        drive.Write("F.SYS", c.file);
        const Loaded loaded = Load("F.SYS", 20);
        EXPECT_EQ(loaded.status, c.status) << c.file.size() << " bytes";
        EXPECT_EQ(loaded.file_size, static_cast<std::int32_t>(c.file.size()));
        // For a refused file the expected text is empty, so this compares just the 1Ah in the
        // first byte.
        EXPECT_EQ(loaded.Bytes(c.text.size() + 1), c.text + "\x1a");
    }

    // The largest case: 65518 letters and the 1Ah make a file of 65519 bytes, one over the limit
    // of 65521 - 3.
    TestMemo full(std::string(65518, 'q') + "\x1a", 65521);
    ASSERT_EQ(SaveMemoFile(full.m, "FULL.SYS"), MemoFileStatus::Ok);
    const Loaded again = Load("FULL.SYS", 65521);
    EXPECT_EQ(again.status, MemoFileStatus::Ok);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 65519 bytes.
    EXPECT_TRUE(again.Bytes(65519) == full.Text()) << "the text read back differs";
}

TEST(ReadMemoFile, TakesTheBytesAsTheyAreAndEndsThemWithEndOfText) {
    TempDrive drive;
    drive.Write("A.BAT", "A\r\nB");
    const Loaded loaded = Load("A.BAT");
    ASSERT_EQ(loaded.status, MemoFileStatus::Ok);
    EXPECT_EQ(loaded.file_size, 4);
    EXPECT_EQ(loaded.Bytes(5), "A\r\nB\x1a");
    // The text takes bytes 0 to 3 and the 1Ah byte 4; the next one must be untouched.
    EXPECT_EQ(loaded.buffer[5], 'x');
}

TEST(ReadMemoFile, WidensLoneLineFeedsWhileTheTextStillFits) {
    TempDrive drive;
    drive.Write("UNIX.SYS", "a\nb\r\nc\n");
    const Loaded loaded =
        Load("UNIX.SYS", 12);  // widened to 9 bytes: the most a 12-byte buffer takes
    ASSERT_EQ(loaded.status, MemoFileStatus::Ok);
    // The size is that of the file on disk, not the 9 bytes of the widened text.
    EXPECT_EQ(loaded.file_size, 7);
    EXPECT_EQ(loaded.Bytes(10), "a\r\nb\r\nc\r\n\x1a");

    // The file's 7 bytes are within the limit of 8, but the widened 9 are not, so the check must
    // count the text after widening.
    EXPECT_EQ(Load("UNIX.SYS", 11).status, MemoFileStatus::TooLarge);
    EXPECT_EQ(Load("UNIX.SYS", 11).buffer[0], kEndOfText);
}

// Ragged lines ending in CR LF or a lone LF, some with a lone CR inside, so that line ends fall
// at every offset of the text; long enough to be counted in many pieces.
TEST(ReadMemoFile, WidensEveryLoneLineFeedOfALongRaggedText) {
    // The leading LF has no byte before it that could be a CR. The count starts at 2 for the empty
    // line it ends and the empty last line behind the final line end.
    std::string file = "\n", widened = "\r\n";
    int lines = 2;
    for (int line = 0; file.size() < 5000; ++line, ++lines) {
        // As 7 and 41 share no factor, the lengths run through all values from 0 to 40 before they
        // repeat.
        std::string text(static_cast<std::size_t>(line * 7 % 41), 'a' + line % 26);
        if (line % 5 == 0) text = "\r" + text + "b";
        file += text + (line % 3 == 0 ? "\n" : "\r\n");
        widened += text + "\r\n";
    }
    TempDrive drive;
    drive.Write("RAGGED.BAT", file);
    // The smallest buffer that takes the widened text; one byte less is refused below.
    const auto fits = static_cast<std::uint16_t>(widened.size() + 3);
    Loaded loaded = Load("RAGGED.BAT", fits);
    ASSERT_EQ(loaded.status, MemoFileStatus::Ok);
    EXPECT_TRUE(loaded.Bytes(widened.size() + 1) == widened + "\x1a");
    MemoRecord m;
    InitMemoText(m, fits, loaded.buffer.data());
    EXPECT_EQ(m.LineCount, lines);
    EXPECT_EQ(CheckMemoText(m), "");

    EXPECT_EQ(Load("RAGGED.BAT", static_cast<std::uint16_t>(fits - 1)).status,
              MemoFileStatus::TooLarge);
}

TEST(ReadMemoFile, ReadOnlyFileCannotBeOpenedNorSavedOver) {
    TempDrive drive;
    drive.Write("RO.BAT", "keep me");
    drive.MakeReadOnly("RO.BAT");
    const Loaded loaded = Load("RO.BAT");
    EXPECT_EQ(loaded.status, MemoFileStatus::CannotOpen);
    EXPECT_EQ(loaded.buffer[0], kEndOfText);

    TestMemo memo("new text\x1a");
    // Set by hand, so that the check after the failed save can tell whether the flag was kept.
    memo.m.Modified = true;
    EXPECT_EQ(SaveMemoFile(memo.m, "RO.BAT"), MemoFileStatus::CreateFailed);
    EXPECT_EQ(drive.Read("RO.BAT"), "keep me");
    EXPECT_TRUE(memo.m.Modified);
    EXPECT_EQ(drive.Listing(), "RO.BAT");
}

TEST(SaveMemoFile, WritesTheTextWithOneEndOfTextByte) {
    // Saving ends at the first 1Ah, whether it was in the file or added by the load. The third
    // literal is split because C and D are hex digits and would otherwise become part of the \x1a
    // escape.
    const struct {
        std::string file, saved;
    } cases[] = {
        {"A\r\nB", "A\r\nB\x1a"},
        {"A\r\nB\x1a", "A\r\nB\x1a"},  // the customary 1Ah stays one
        {"AB\x1a"
         "CD\r\nEF",
         "AB\x1a"},  // what followed an inner 1Ah is gone
        {"", "\x1a"},
        {"\na\nb\r\n\n", "\r\na\r\nb\r\n\r\n\x1a"},  // lone LF bytes widened
        {"a\nb\x1a\n\n\r\n", "a\r\nb\x1a"},          // only those before the text's end
        {"\x1a\n\n", "\x1a"},
    };
    for (const auto& c : cases) {
        // A new drive for each case, so the listing can hold only what this save left.
        TempDrive drive;
        drive.Write("CONF.SYS", c.file);
        Loaded loaded = Load("CONF.SYS");
        ASSERT_EQ(loaded.status, MemoFileStatus::Ok);
        MemoRecord m;
        // The size must be the one Load used by default.
        InitMemoText(m, 100, loaded.buffer.data());
        EXPECT_EQ(CheckMemoText(m), "");
        m.Modified = true;
        EXPECT_EQ(SaveMemoFile(m, "CONF.SYS"), MemoFileStatus::Ok);
        EXPECT_EQ(drive.Read("CONF.SYS"), c.saved);
        EXPECT_FALSE(m.Modified);
        EXPECT_EQ(drive.Listing(), "CONF.SYS") << "no temporary file is left";
    }
}

TEST(SaveMemoFile, CreatesAMissingFileAndKeepsPermissionBits) {
    TempDrive drive;
    TestMemo empty("\x1a");
    EXPECT_EQ(SaveMemoFile(empty.m, "NEW.SYS"), MemoFileStatus::Ok);
    EXPECT_EQ(drive.Read("NEW.SYS"), "\x1a");

    drive.Write("MODE.BAT", "old");
    // Mode 0640 differs from the 0644 that a new file commonly gets, so finding it after the save
    // shows that the old file's bits were carried over.
    ASSERT_EQ(chmod(drive.Path("MODE.BAT").c_str(), 0640), 0);
    TestMemo memo("new\x1a");
    EXPECT_EQ(SaveMemoFile(memo.m, "MODE.BAT"), MemoFileStatus::Ok);
    struct stat st {};
    ASSERT_EQ(stat(drive.Path("MODE.BAT").c_str(), &st), 0);
    // The mask drops the file type, which st_mode holds beside the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(drive.Read("MODE.BAT"), "new\x1a");
}

TEST(SaveMemoFile, CreateFailureKeepsModified) {
    TempDrive drive;
    TestMemo memo("text\x1a");
    memo.m.Modified = true;
    EXPECT_EQ(SaveMemoFile(memo.m, "NOFOLDER\\X.BAT"), MemoFileStatus::CreateFailed);
    // Saving gives one status for a missing folder and an empty name, where loading tells them
    // apart.
    EXPECT_EQ(SaveMemoFile(memo.m, ""), MemoFileStatus::CreateFailed);
    EXPECT_TRUE(memo.m.Modified);
    EXPECT_EQ(drive.Listing(), "");
}

TEST(SaveMemoFile, FailedWriteLeavesTheOldFileWhole) {
    TempDrive drive;
    drive.Write("AUTO.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    // The 20 lines make 250 bytes, ten of 12 and ten of 13, so the text is long enough to run into
    // the limit set below.
    std::string text;
    for (int line = 0; line < 20; ++line)
        text += "SET LINE=" + std::to_string(line) + "\r\n";
    TestMemo memo(text + "\x1a");
    memo.m.Modified = true;
    {
        // The limit holds only to the end of this block; the second save needs it lifted.
        const ::vellmora::testing::FileSizeLimit full_disk(16);
        EXPECT_EQ(SaveMemoFile(memo.m, "AUTO.BAT"), MemoFileStatus::WriteFailed);
    }
    // The old contents survive only if the save leaves them alone until the new text is completely
    // written.
    EXPECT_EQ(drive.Read("AUTO.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    EXPECT_EQ(drive.Listing(), "AUTO.BAT");
    EXPECT_TRUE(memo.m.Modified);

    EXPECT_EQ(SaveMemoFile(memo.m, "AUTO.BAT"), MemoFileStatus::Ok);  // with room again
    // The same memo is saved again, so the failed attempt must not have changed its text either.
    EXPECT_EQ(drive.Read("AUTO.BAT"), memo.Text());
    EXPECT_FALSE(memo.m.Modified);
}

}  // namespace
}  // namespace vellmora::memo
