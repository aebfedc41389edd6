#pragma once

// Private to the image drive: the host file that holds a disk (a raw image, a VHD, a card's block
// device) as a transaction changes it. What a transaction writes stays here until its commit, laid
// over the file for every read, so that a run ended before the commit has not touched the file at
// all, and a commit knows every byte it will overwrite before it overwrites the first: it writes
// those into the undo journal and makes the journal durable, then writes the image and makes it
// durable, then removes the journal.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "platform/image/undo_journal.h"

namespace vellmora::platform::image {

// Where an image's undo journal lies: its folder, held open, and its name there.
struct JournalPlace {
    int folder = -1;
    std::string name;
    std::string path;  // as a user is told it
};

class ImageFile {
  public:
    // fd stays the caller's; identity.length is the file's length now.
    ImageFile(int fd, std::string path, ImageIdentity identity);

    const std::string& Path() const { return path_; }
    // The file's length as the transaction leaves it.
    std::uint64_t Length() const { return length_; }

    // Both give false with errno. A read past the end gives zeros; a write past it grows the file.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> dest) const;
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Grows the file with zeros, as a VHD's new block does.
    void Grow(std::uint64_t length);

    // Forgets what the transaction wrote.
    void Discard();
    // Writes it, as the class comment says, with the ending signals deferred; a transaction whose
    // bytes all equal what is there writes nothing at all. The reason it could not, or empty; the
    // file is then as before the transaction, or its journal is kept for the next run to put it
    // back, which the reason says.
    std::string Commit(const JournalPlace& place);

  private:
    static constexpr std::uint64_t kBlock = 512;
    struct Block {
        std::uint8_t old[kBlock];
        std::uint8_t now[kBlock];
    };

    using Changes = std::map<std::uint64_t, Block*>;  // by offset
    std::string WriteChanges(const Changes& changed, const JournalPlace& place);
    UndoJournal JournalOf(const Changes& changed) const;
    bool WriteRuns(const Changes& changed);

    int fd_;
    std::string path_;
    ImageIdentity identity_;
    std::uint64_t length_;
    std::map<std::uint64_t, Block> blocks_;  // by offset; each read whole before it was changed
};

// What a journal found beside an image at the start of a run did.
enum class Recovery : std::uint8_t { None, Discarded, RolledBack };

// Puts the image back as the journal at place says it was (the caller holds the image's lock), or
// discards a journal that is torn. The reason it could not, or empty with what was done.
std::string Recover(int fd, const std::string& image_path, const ImageIdentity& identity,
                    const JournalPlace& place, Recovery& done);

// Puts back the old bytes a journal holds, and the file's old length; then makes it durable.
bool ApplyUndo(int fd, const UndoJournal& journal);

}  // namespace vellmora::platform::image
