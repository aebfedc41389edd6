#pragma once

// Private to the image drive: the undo journal's file. It holds what a transaction is about to
// overwrite in an image file: a header naming the image (its device and inode, and its length
// before, which gives back a file that grew), then one record for each run of bytes, the old
// contents and what the transaction writes there. A checksum over the header and one over the
// records tell a whole journal from one that was cut off while it was being written, which the
// image never saw: a transaction writes into the image only once its journal is whole on the disk.

#include <cstdint>
#include <span>
#include <vector>

namespace vellmora::platform::image {

// Which image file a journal undoes. A card's block device is named by the journal's own name
// (its /dev/disk/by-id name, else the kernel's), since its device node is made anew at each
// plugging in: device and inode are 0 for it, and its size must agree too. Neither name is the
// card's own (a USB reader's by-id name is the reader's, kernel names go to the next card), so a
// card of the same size is told apart by its bytes where the journal's records lie.
struct ImageIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t length = 0;  // the file's length before the transaction

    bool SameFile(const ImageIdentity& other) const {
        const bool block_device = inode == 0;
        return device == other.device && inode == other.inode &&
               (!block_device || length == other.length);
    }
};

struct UndoRecord {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> old;
    // As long as old. A device that holds, byte for byte, the one or the other is the one the
    // journal was made on, whichever of the writes reached it; another card under the same name
    // holds neither.
    std::vector<std::uint8_t> now;
};

struct UndoJournal {
    ImageIdentity image;
    std::vector<UndoRecord> records;
};

std::vector<std::uint8_t> EncodeJournal(const UndoJournal& journal);

enum class JournalFile : std::uint8_t {
    Whole,
    Torn,     // cut off while it was written, or empty: the image was not touched
    Foreign,  // not a journal of ours at all
};

// Reads a journal's bytes; journal is filled only when they are whole.
JournalFile DecodeJournal(std::span<const std::uint8_t> bytes, UndoJournal& journal);

}  // namespace vellmora::platform::image
