/*
 * Checks a text channel against real files in a temporary drive, comparing bytes, file sizes and
 * error codes. Input is written to the drive, opened with Reset and drained by character, line or
 * block; two tests repeat this over several buffer sizes, so that refills fall at different places
 * in the text. Output is opened with Rewrite or RewriteThroughTemp and looked at before and after
 * Close, since bytes wait in the buffer until it fills. Where a test gives a buffer, it does so
 * before opening the file. A failure stays with the channel and comes out of Error and again out
 * of Close.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bounded_string.h"
#include "platform/file_faults.h"
#include "platform/text_file.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The buffers are members, so they outlive the channels, which are locals of the test bodies and
// of CopyInToOut.
class TextFileTest : public ::testing::Test {
  protected:
    // Copies IN.TXT to OUT.TXT block by block, as the installer does, with 10240-byte buffers;
    // the failures of the input and of the output channel.
    std::pair<DosError, DosError> CopyInToOut() {
        // Both channels are open at once, so each has its own buffer; with a shared one, reading
        // ahead could overwrite bytes still waiting to go out.
        TextFile input, output;
        input.SetBuffer(buffer.data(), 10240);
        output.SetBuffer(output_buffer.data(), 10240);
        EXPECT_EQ(input.Reset("IN.TXT"), 0);
        EXPECT_EQ(output.Rewrite("OUT.TXT"), 0);
        // An empty block ends the loop, after a failed read as well as at the end of the text. A
        // failed Write does not stop it: the rest is still read, and the failure waits for Close.
        for (auto block = input.ReadBlock(); !block.empty(); block = input.ReadBlock())
            output.Write(block);
        // Braces evaluate from left to right, so the input closes first, and the output is closed
        // whatever the input reported. Bytes still buffered for output reach the file here.
        return {input.Close(), output.Close()};
    }

    vellmora::testing::TempDrive drive;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(10240);
    std::vector<std::uint8_t> output_buffer = std::vector<std::uint8_t>(10240);
};

// Bytes of every value but 1Ah, so that the copy cannot stop early.
std::string Text(std::size_t size) {
    // The pattern repeats every 251 bytes, which does not divide 10240: offset 10240 holds 10240 %
    // 251 = 200, not 0, so a block lost or repeated shows in the comparison. Offsets 26 and 277
    // would both give 1Ah and hold 'z' instead.
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<char>(i % 251 == 0x1A ? 'z' : i % 251);
    return text;
}

// 0 stands for no buffer given: the channel's own small one.
constexpr std::uint16_t kBufferSizes[] = {1, 2, 3, 11, 10240, 0};

TEST_F(TextFileTest, ReadingPassesEveryByteAndStopsAtTheFirstCtrlZ) {
    // The s suffix keeps the NUL as part of the text; a plain literal would end there.
    const std::string text = "A\r\nB\nC\0\x80\xFF\r"s;  // 11 bytes, so that 1Ah can open a block
    // The literal is split because "be" are hex digits and would be read as part of the \x escape.
    drive.Write("WITH.TXT", text + "\x1A" + "behind\r\n");
    drive.Write("WITHOUT.TXT", text + std::string(300, 'z'));
    for (const std::uint16_t size : kBufferSizes) {
        SCOPED_TRACE(size);
        TextFile file;
        if (size != 0) file.SetBuffer(buffer.data(), size);
        // The same channel reads both files, with its buffer set once. The end met at the 1Ah of
        // the first must not carry over: Reset has to start the second afresh.
        for (const auto& [name, expected] :
             {std::pair{"WITH.TXT", text},
              std::pair{"WITHOUT.TXT", text + std::string(300, 'z')}}) {
            ASSERT_EQ(file.Reset(name), 0);
            std::string read;
            while (!file.Eof())
                read += static_cast<char>(file.ReadChar());
            EXPECT_EQ(read, expected);
            // Reading past the end is no failure: it gives 1Ah, leaves Eof true, and Close still
            // returns 0.
            EXPECT_EQ(file.ReadChar(), 0x1A);
            EXPECT_TRUE(file.Eof());
            EXPECT_EQ(file.Close(), 0);
        }
    }
}

TEST_F(TextFileTest, ReadLineTakesAFieldAndSkipsTheRestOfItsLine) {
    // For "longer than the field", the first call takes ABCDEFGH, drops IJKLMN and the CR LF, and
    // the second starts at TITLE. A 1Ah ends the whole text, not just its line: later calls give
    // empty fields and never reach CD or EF.
    struct Case {
        const char* what;
        std::string file;
        std::uint8_t max;
        std::vector<std::string> fields;  // then Eof is true
    } cases[] = {
        {"CR LF", "ABC\r\nDEF\r\n", 8, {"ABC", "DEF"}},
        {"CR alone", "ABC\rDEF", 8, {"ABC", "DEF"}},
        {"LF alone is a character", "AB\nCD\r\nEF", 8, {"AB\nCD", "EF"}},
        {"one LF belongs to the CR", "A\r\n\nB\r\n\r\n", 8, {"A", "\nB", ""}},
        {"empty lines", "\r\n\r\nX", 8, {"", "", "X"}},
        {"longer than the field", "ABCDEFGHIJKLMN\r\nTITLE\r\n", 8, {"ABCDEFGH", "TITLE"}},
        {"exactly the field", "ABCDEFGH\r\nI", 8, {"ABCDEFGH", "I"}},
        {"Ctrl-Z in a line",
         "AB\x1A"
         "CD\r\nEF",
         8,
         {"AB", "", ""}},
        {"Ctrl-Z in the skipped rest", "ABCDEFGHIJ\x1AXY\r\nZ", 4, {"ABCD", "", ""}},
        {"end of file in a line", "ABC", 8, {"ABC", "", ""}},
        {"empty file", "", 8, {"", ""}},
        {"a 255-character field",
         std::string(300, 'x') + "\r\nY",
         255,
         {std::string(255, 'x'), "Y"}},
    };
    // With a buffer of 1 byte, a CR and its LF come in different blocks, so the rule that one LF
    // belongs to the CR must hold across a refill.
    for (const std::uint16_t size : kBufferSizes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(size));
            drive.Write("LINES.TXT", c.file);
            TextFile file;
            if (size != 0) file.SetBuffer(buffer.data(), size);
            ASSERT_EQ(file.Reset("LINES.TXT"), 0);
            for (const std::string& expected : c.fields) {
                // 255 is the largest max a uint8_t can ask for. A full field leaves no room for a
                // NUL, so the text is built from the returned length.
                char field[255];
                const std::uint8_t n = file.ReadLine(field, c.max);
                EXPECT_EQ(std::string(field, n), expected);
            }
            EXPECT_TRUE(file.Eof());
            EXPECT_EQ(file.Close(), 0);
        }
    }
}

// The limit comes from the field's own capacity. The first line has 12 characters: 8 are kept and
// NAME is skipped with the line end, or it would turn up as the title.
TEST_F(TextFileTest, ReadLineFillsABoundedField) {
    drive.Write("VELLMORA.CFG", "LONGBASENAME\r\nTitle\r\n");
    TextFile file;
    ASSERT_EQ(file.Reset("VELLMORA.CFG"), 0);
    BoundedString<8> base;
    BoundedString<40> title;
    file.ReadLine(base);
    file.ReadLine(title);
    EXPECT_EQ(base, "LONGBASE");
    EXPECT_EQ(title, "Title");
}

TEST_F(TextFileTest, WritingGoesOutInBlocksOfTheBufferByteForByte) {
    std::string bytes;
    // 7 has no factor in common with 256, so each run of 256 bytes holds every value once.
    for (int i = 0; i < 30000; ++i)
        bytes += static_cast<char>(i * 7 % 256);  // CR, LF, 1Ah too
    TextFile file;
    file.SetBuffer(buffer.data(), 10240);
    ASSERT_EQ(file.Rewrite("OUT.TXT"), 0);
    // One byte short of the buffer, nothing has reached the file. The next byte fills it and sends
    // the block at once, without waiting for a byte that no longer fits.
    for (int i = 0; i < 10239; ++i)
        file.WriteChar(static_cast<std::uint8_t>(bytes[i]));
    EXPECT_EQ(fs::file_size(drive.Path("OUT.TXT")), 0u);
    file.WriteChar(static_cast<std::uint8_t>(bytes[10239]));
    EXPECT_EQ(fs::file_size(drive.Path("OUT.TXT")), 10240u);
    // The remaining 19760 bytes make one more full block and 9520 bytes that Close has to write.
    for (std::size_t i = 10240; i < bytes.size(); ++i)
        file.WriteChar(static_cast<std::uint8_t>(bytes[i]));
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(drive.Read("OUT.TXT"), bytes);
}

// Around the channel's buffer, the long blocks that a text filling it goes on in, and a 1Ah at the
// edges of both.
TEST_F(TextFileTest, ABlockCopyIsTheTextUpToTheFirstCtrlZ) {
    constexpr std::size_t kLong = TextFile::kLongBlock;
    // Offsets count from 0: 10239 is the last byte of the first buffer and 10240 the first byte
    // after it. With the 1Ah at 10240 + kLong + 5, just 5 bytes of that long block may be copied.
    const struct Case {
        const char* what;
        std::size_t size;
        std::size_t ctrl_z;  // where a 1Ah stands, or npos
    } cases[] = {
        {"a short text", 7, std::string::npos},
        {"a short text with a 1Ah", 7, 3},
        {"the 1Ah first", 7, 0},
        {"exactly the buffer", 10240, std::string::npos},
        {"one byte more", 10241, std::string::npos},
        {"a 1Ah at the buffer's end", 10241, 10239},
        {"a 1Ah just past the buffer", 10241, 10240},
        {"long blocks to the end", 10240 + 2 * kLong + 99, std::string::npos},
        {"exactly one long block more", 10240 + kLong, std::string::npos},
        {"a 1Ah opening a long block", 10240 + 2 * kLong, 10240 + kLong},
        {"a 1Ah inside a long block", 10240 + 3 * kLong, 10240 + kLong + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = Text(c.size);
        if (c.ctrl_z != std::string::npos) text[c.ctrl_z] = 0x1A;
        drive.Write("IN.TXT", text);
        EXPECT_EQ(CopyInToOut(), std::make_pair(DosError{0}, DosError{0}));
        // substr with npos gives the whole text, so cases without a 1Ah need no branch. Comparing
        // inside EXPECT_TRUE keeps a failure from printing both long texts.
        EXPECT_TRUE(drive.Read("OUT.TXT") == text.substr(0, c.ctrl_z));
    }
}

// The second read is the first of a long block, and the second write the first made straight from
// one: each failure is kept as the byte-by-byte copy keeps it.
TEST_F(TextFileTest, ABlockCopyKeepsAFailureInALongBlock) {
    drive.Write("IN.TXT", Text(10240 + 3 * TextFile::kLongBlock));
    const struct Case {
        faults::Fault fault;
        // Input first, output second, as CopyInToOut returns them. After the failed read, the
        // 10240 bytes already read still reach the output and its Close returns 0.
        std::pair<DosError, DosError> failures;
        std::size_t written;
    } cases[] = {
        {{.call = faults::Call::Read, .nth = 2, .error = EIO}, {kDiskReadError, 0}, 10240},
        {{.call = faults::Call::Write, .nth = 2, .error = ENOSPC}, {0, kDiskFull}, 10240},
    };
    for (const Case& c : cases) {
        const faults::Plan plan({c.fault});
        EXPECT_EQ(CopyInToOut(), c.failures);
        EXPECT_TRUE(plan.AllFired());
        EXPECT_EQ(fs::file_size(drive.Path("OUT.TXT")), c.written);
    }
}

TEST_F(TextFileTest, ARewriteThroughATemporaryFileReplacesAtTheClose) {
    drive.Write("AUTOEXEC.BAT", "OLD");
    TextFile file;
    file.SetBuffer(buffer.data(), 4);
    ASSERT_EQ(file.RewriteThroughTemp("\\autoexec.bat"), 0);
    // The s suffix also matters to the loop, which would run over the closing NUL of a plain
    // literal. Of the 11 characters, 8 have filled the 4-byte buffer twice by the end, yet the old
    // file must still be untouched.
    for (const char c : "@ECHO OFF\r\n"s)
        file.WriteChar(static_cast<std::uint8_t>(c));
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "OLD");
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(drive.Read("AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    // One name is left: no temporary file remains, and the lower-case name given did not make a
    // second file.
    EXPECT_EQ(drive.Listing(), "AUTOEXEC.BAT");
}

// /proc/self/mem is a regular file whose first page cannot be read: a read failure on demand.
TEST_F(TextFileTest, AReadFailureIsKeptAndReportedAtTheClose) {
    // With the host's root as the drive, the DOS path below leads to the proc file.
    setenv("VELLMORA_DRIVE", "/", 1);
    TextFile file;
    file.SetBuffer(buffer.data(), 512);
    ASSERT_EQ(file.Reset("\\proc\\self\\mem"), 0);
    // Reset succeeds, so the failure first shows here. It counts as the end of the text, so a loop
    // on Eof stops; Error tells the two apart.
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Error(), kDiskReadError);
    EXPECT_EQ(file.ReadChar(), 0x1A);
    char field[8];
    EXPECT_EQ(file.ReadLine(field, 8), 0);
    EXPECT_EQ(file.Close(), kDiskReadError);
}

TEST_F(TextFileTest, AChannelKeepsItsFirstFailureUntilItStartsAgain) {
    drive.Write("IN.TXT", "abc");
    TextFile file;
    file.SetBuffer(buffer.data(), 16);

    EXPECT_EQ(file.Reset("MISSING.TXT"), kFileNotFound);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Close(), kFileNotFound);

    // A new Reset clears the failure that Close has just reported.
    ASSERT_EQ(file.Reset("IN.TXT"), 0);
    EXPECT_EQ(file.Error(), 0);
    file.WriteChar('x');  // an input channel does not write
    EXPECT_EQ(file.Error(), kFileNotOpenForOutput);
    EXPECT_EQ(file.ReadChar(), 0x1A);  // and after a failure it reads no more either
    EXPECT_EQ(file.Close(), kFileNotOpenForOutput);
    EXPECT_EQ(drive.Read("IN.TXT"), "abc");

    ASSERT_EQ(file.Rewrite("OUT.TXT"), 0);
    // This byte is still in the 16-byte buffer when Eof fails on the output channel. Close writes
    // it all the same, while the 'x' written after the failure is dropped.
    file.WriteChar('a');
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Error(), kFileNotOpenForInput);
    file.WriteChar('x');
    EXPECT_EQ(file.Close(), kFileNotOpenForInput);
    EXPECT_EQ(drive.Read("OUT.TXT"), "a");  // what came before the failure is not lost

    // A channel that was never opened has an error of its own, distinct from one opened for the
    // other direction.
    TextFile never_opened;
    never_opened.WriteChar('x');
    EXPECT_EQ(never_opened.Error(), kFileNotOpen);
}

}  // namespace
}  // namespace vellmora::platform
