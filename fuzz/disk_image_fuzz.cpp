// Arbitrary image files opened as disks, written and committed: a raw file, or whatever a VHD
// footer, dynamic header and block table in the input make of it. A disk that opens reads back,
// through a fresh open, exactly the bytes a committed transaction wrote; a commit that fails
// (the file may grow only so far) leaves the file byte for byte as it was.
//
// The input: a byte whose low two bits are the number of writes, each write's offset (4 bytes)
// and length (1 byte), then the image file's bytes.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/bytes.h"
#include "platform/image/disk_image.h"

namespace {

using namespace vellmora::platform::image;

constexpr std::size_t kWriteHead = 5;
constexpr rlim_t kLargestFile = 64u << 20;  // a dynamic VHD's new blocks stop here

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "disk image: %s\n", what);
    std::abort();
}

const std::string& ImagePath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder ? folder : "/tmp") + "/disk-image-fuzz-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr, "a scratch folder");
        // A file may grow only so far; beyond, its writes fail as on a full disk.
        const rlimit limit{kLargestFile, kLargestFile};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        return pattern + "/dos.img";
    }();
    return path;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Write {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t count = input[0] & 3;
    if (size < 1 + count * kWriteHead) return 0;
    const std::span<const std::uint8_t> file = input.subspan(1 + count * kWriteHead);
    const std::string& path = ImagePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }

    std::unique_ptr<DiskImage> image;
    if (!DiskImage::Open(path, image).empty()) return 0;
    const std::uint64_t disk_size = image->DiskSize();
    std::vector<std::uint8_t> first(
        static_cast<std::size_t>(std::min<std::uint64_t>(disk_size, 65536)));
    Require(image->Read(0, first).empty(), "the disk's first bytes read");
    if (disk_size == 0) return 0;

    std::vector<Write> writes;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t at = 1 + n * kWriteHead;
        const std::uint64_t offset = Le32(input, at) % disk_size;
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(input[at + 4] + 1, disk_size - offset));
        writes.push_back(
            {offset, std::vector<std::uint8_t>(length, static_cast<std::uint8_t>(n + 0xA0))});
    }
    Require(image->Begin(std::chrono::milliseconds(0), [] {}).empty(), "a transaction");
    for (const Write& w : writes)
        Require(image->Write(w.offset, w.bytes).empty(), "a write inside the disk");
    const bool committed = image->Commit().empty();
    image.reset();

    if (!committed) {
        const std::vector<std::uint8_t> now = FileBytes(path);
        Require(now.size() == file.size() && std::equal(now.begin(), now.end(), file.begin()),
                "a failed commit leaves the file as it was");
        return 0;
    }
    const std::string reopened = DiskImage::Open(path, image);
    if (!reopened.empty()) std::fprintf(stderr, "%s\n", reopened.c_str());
    Require(reopened.empty(), "the committed image opens again");
    Require(image->DiskSize() == disk_size, "the disk keeps its size");
    for (std::size_t n = 0; n < writes.size(); ++n) {
        std::vector<std::uint8_t> back(writes[n].bytes.size());
        Require(image->Read(writes[n].offset, back).empty(), "the written bytes read");
        for (std::size_t i = 0; i < back.size(); ++i) {
            // A later write over the same byte wins.
            std::uint8_t expected = writes[n].bytes[i];
            for (std::size_t later = n + 1; later < writes.size(); ++later) {
                const Write& l = writes[later];
                const std::uint64_t byte = writes[n].offset + i;
                if (byte >= l.offset && byte < l.offset + l.bytes.size()) expected = l.bytes[0];
            }
            Require(back[i] == expected, "a committed byte reads back");
        }
    }
    return 0;
}
