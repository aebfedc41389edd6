// The undo journal's file: a whole one reads back as it was written; one cut off at any length,
// or with any byte changed, is never taken for whole (the image it names was not touched yet, or
// the journal is not one to trust); a file that is no journal of ours is told apart.

#include "platform/image/undo_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellmora::platform::image {
namespace {

const UndoJournal kJournal = {
    .image = {.device = 0x803, .inode = 123456789, .length = 20'643'840},
    .records = {{.offset = 512,
                 .old = std::vector<std::uint8_t>(1024, 0xF6),
                 .now = std::vector<std::uint8_t>(1024, 0x2E)},
                {.offset = 7 * 512,
                 .old = {'A', 'U', 'T', 'O', 'E', 'X', 'E', 'C'},
                 .now = {'C', 'O', 'N', 'F', 'I', 'G', ' ', ' '}}},
};

TEST(UndoJournal, AWholeJournalReadsBackAsItWasWritten) {
    const std::vector<std::uint8_t> bytes = EncodeJournal(kJournal);
    UndoJournal read;
    ASSERT_EQ(DecodeJournal(bytes, read), JournalFile::Whole);
    EXPECT_EQ(read.image.device, kJournal.image.device);
    EXPECT_EQ(read.image.inode, kJournal.image.inode);
    EXPECT_EQ(read.image.length, kJournal.image.length);
    ASSERT_EQ(read.records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.records[i].offset, kJournal.records[i].offset);
        EXPECT_EQ(read.records[i].old, kJournal.records[i].old);
        EXPECT_EQ(read.records[i].now, kJournal.records[i].now);
    }
}

TEST(UndoJournal, ACutOrChangedJournalIsNeverTakenForWhole) {
    const std::vector<std::uint8_t> bytes = EncodeJournal(kJournal);
    UndoJournal read;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::span<const std::uint8_t> cut(bytes.data(), length);
        EXPECT_EQ(DecodeJournal(cut, read), JournalFile::Torn) << "cut to " << length;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<std::uint8_t> changed = bytes;
        changed[at] ^= 0x10;
        // A changed magic number is no journal of ours; anything else fails a checksum.
        EXPECT_EQ(DecodeJournal(changed, read), at < 8 ? JournalFile::Foreign : JournalFile::Torn)
            << "byte " << at;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(DecodeJournal(longer, read), JournalFile::Torn);
}

TEST(UndoJournal, FilesThatAreNoJournal) {
    struct Case {
        const char* what;
        std::string bytes;
        JournalFile read;
    } cases[] = {
        {"empty: made, its data never written", "", JournalFile::Torn},
        {"zeros: its length reached the disk, its data did not", std::string(700, '\0'),
         JournalFile::Torn},
        {"a user's file of that name", "my notes\n", JournalFile::Foreign},
    };
    for (const Case& c : cases) {
        UndoJournal read;
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(DecodeJournal(bytes, read), c.read) << c.what;
    }
}

}  // namespace
}  // namespace vellmora::platform::image
