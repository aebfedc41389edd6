#pragma once

// Private to the DOS file layer: an open file of a FAT volume. A file written is held until its
// close and then goes in as DOS would have it after a safe save: its data into free clusters, the
// FAT copies, its entry in one sector write, and only then its old chain freed. No temporary name
// ever stands in a folder, and a file closed with the bytes and date it had changes nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/fat_path.h"

namespace vellmora::platform::fat {

enum class FatAccess : std::uint8_t { ReadOnly, ReadWrite };

class FatFile {
  public:
    // An existing file: a folder is kAccessDenied, and for writing so is a read-only one.
    static DosError Open(Volume& volume, const FatName& name, FatAccess access,
                         std::unique_ptr<FatFile>& file);
    // A file whose bytes replace what the name holds at the close; the old file stays whole until
    // then. With Cut::Now the old file is cut to length 0 at once, as DOS's create does.
    enum class Cut : std::uint8_t { AtClose, Now };
    static DosError Create(Volume& volume, const FatName& name, Cut cut,
                           std::unique_ptr<FatFile>& file);

    DosError Read(std::uint8_t* dest, std::uint32_t count, std::uint32_t& done);
    DosError Write(const std::uint8_t* source, std::uint32_t count, std::uint32_t& done);
    std::uint32_t Size() const;
    DosDateTime Time() const;
    // Through a file opened for reading it is written at once; a file being written takes it at
    // its close.
    DosError SetTime(DosDateTime stamp);
    // Puts a written file in place; a write that failed leaves the old one, and is the answer.
    DosError Close();
    // Gives back what a written file took, leaving the old one as it was.
    void Abandon();
    bool Writing() const { return writing_; }

    FatFile(Volume& volume, const FatName& name, bool writing);

  private:
    DosError Chain(std::vector<std::uint32_t>& clusters);
    DosError SameAsBefore(bool& same);
    DosError PutInPlace();
    DosError KeepAsBefore();
    DosError WriteNewChain();
    DosError WriteNewEntry();

    Volume* volume_;
    FatName name_;
    bool writing_;
    DirEntry entry_;                       // as it stands (a new file's, once made)
    std::uint32_t position_ = 0;           // reading
    std::vector<std::uint32_t> clusters_;  // reading: the chain, once read
    std::vector<std::uint8_t> data_;       // writing: the whole new contents
    std::vector<std::uint32_t> taken_;     // writing: the free clusters it will go into
    std::optional<DosDateTime> stamp_;     // writing: the time to give it
    DosError write_error_ = 0;
};

}  // namespace vellmora::platform::fat
