// VHDs as qemu-img makes them from a raw disk, fixed and dynamic, and Virtual PC's old 511-byte
// footer: read as the raw disk they came from, written in place, a dynamic disk growing by a block
// where a write lands in one never written, and judged afterwards by qemu-img's own reading and
// the end footer an emulator reads. A differencing disk, a suspended one and a damaged footer are
// refused with the reason and left alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/image/disk_image.h"
#include "platform/image/vhd_layout.h"
#include "tests/platform/image/crash_harness.h"
#include "tests/platform/image/transactions.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform::image {
namespace {

namespace fs = std::filesystem;
using ::vellmora::testing::Applied;
using ::vellmora::testing::Change;
using ::vellmora::testing::Opened;
using ::vellmora::testing::ReadFile;
using ::vellmora::testing::TempDrive;
using ::vellmora::testing::Transact;
using ::vellmora::testing::WriteFile;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kDiskSize = 8 * kMiB;
constexpr std::size_t kBlock = 2 * kMiB;  // qemu-img's block size
constexpr std::uint64_t kZeroedFrom = 3 * kMiB, kZeroedTo = 6 * kMiB;

// A raw disk with a mark every 4 KiB, but for 3 MiB of zeros from 3 MiB on, so that the dynamic
// VHD made of it leaves its second block (4-6 MiB) unallocated.
std::string RawDisk() {
    std::string disk(kDiskSize, '\0');
    for (std::size_t at = 0; at < kDiskSize; at += 4096) {
        const std::string mark = "mark" + std::to_string(at / 4096 + 1000);  // 8 bytes
        if (at < kZeroedFrom || at >= kZeroedTo) disk.replace(at, mark.size(), mark);
    }
    return disk;
}

// A write into an allocated block across a sector boundary, one into the unallocated block.
const std::vector<Change> kChanges = {
    {.offset = 510, .bytes = "across a sector"},
    {.offset = 4 * kMiB + 5, .bytes = "in a new block"},
};

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveQemuImg() {
    return Run("qemu-img --version");
}

struct VhdFixture {
    TempDrive folder;
    fs::path raw = folder.Path("raw.img");
    fs::path vhd = folder.Path("dos.vhd");
    fs::path journal = folder.Path("dos.vhd.vellmora-undo");
    std::string disk = RawDisk();

    explicit VhdFixture(const char* subformat) {
        WriteFile(raw, disk);
        EXPECT_TRUE(Run("qemu-img convert -f raw -O vpc -o subformat=" + std::string(subformat) +
                        " '" + raw.string() + "' '" + vhd.string() + "'"));
    }

    // The disk as qemu-img reads it back, as long as the raw disk it was made from.
    std::string AsQemuReadsIt() const {
        const fs::path back = folder.Path("back.img");
        EXPECT_TRUE(
            Run("qemu-img convert -f vpc -O raw '" + vhd.string() + "' '" + back.string() + "'"));
        return ReadFile(back).substr(0, kDiskSize);
    }
};

std::string Footer(const std::string& file, std::size_t at) {
    return file.substr(at, 512);
}

void ExpectFooterRight(const std::string& footer) {
    ASSERT_EQ(footer.size(), 512u);
    EXPECT_EQ(footer.substr(0, 8), "conectix");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(footer.data());
    std::uint32_t stored = 0;
    for (int i = 64; i < 68; ++i)
        stored = (stored << 8) | bytes[i];
    std::uint32_t sum = 0;
    for (int i = 0; i < 512; ++i)
        if (i < 64 || i >= 68) sum += bytes[i];
    EXPECT_EQ(stored, ~sum);
}

std::string ReadDisk(DiskImage& image, std::uint64_t offset, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(image.Read(offset, bytes), "");
    return {bytes.begin(), bytes.end()};
}

TEST(Vhd, FixedAndDynamicReadAsTheirRawDiskAndAreWrittenInPlace) {
    if (!HaveQemuImg()) GTEST_SKIP() << "qemu-img is not installed (scripts/setup test)";
    struct Case {
        const char* subformat;
        DiskFormat format;
    } cases[] = {{"fixed", DiskFormat::FixedVhd}, {"dynamic", DiskFormat::DynamicVhd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subformat);
        VhdFixture fixture(c.subformat);
        const std::size_t length = fs::file_size(fixture.vhd);
        {
            std::unique_ptr<DiskImage> image = Opened(fixture.vhd);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->Format(), c.format);
            EXPECT_GE(image->DiskSize(), kDiskSize);
            EXPECT_LT(image->DiskSize(), kDiskSize + 64 * 1024);  // qemu's rounding to CHS
            EXPECT_TRUE(ReadDisk(*image, 0, kDiskSize) == fixture.disk);
        }
        ASSERT_TRUE(Transact(fixture.vhd, kChanges));
        EXPECT_TRUE(fixture.AsQemuReadsIt() == Applied(fixture.disk, kChanges));
        const std::string file = ReadFile(fixture.vhd);
        ExpectFooterRight(Footer(file, file.size() - 512));
        if (c.format == DiskFormat::DynamicVhd) {
            // One new block with its bitmap, the end footer after it equal to the copy at 0.
            EXPECT_EQ(file.size(), length + 512 + kBlock);
            EXPECT_TRUE(Footer(file, 0) == Footer(file, file.size() - 512));
        } else {
            EXPECT_EQ(file.size(), length);
        }
        EXPECT_FALSE(fs::exists(fixture.journal));
    }
}

TEST(Vhd, AnOldFooterOf511BytesIsAFixedDisk) {
    if (!HaveQemuImg()) GTEST_SKIP() << "qemu-img is not installed (scripts/setup test)";
    VhdFixture fixture("fixed");
    std::string file = ReadFile(fixture.vhd);
    ASSERT_EQ(file.back(), '\0');  // the footer's last byte is reserved
    file.pop_back();
    WriteFile(fixture.vhd, file);
    {
        std::unique_ptr<DiskImage> image = Opened(fixture.vhd);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Format(), DiskFormat::FixedVhd);
        EXPECT_TRUE(ReadDisk(*image, 0, kDiskSize) == fixture.disk);
    }
    ASSERT_TRUE(Transact(fixture.vhd, kChanges));
    const std::string now = ReadFile(fixture.vhd);
    EXPECT_EQ(now.size(), file.size());
    EXPECT_TRUE(now.substr(0, kDiskSize) == Applied(fixture.disk, kChanges));
    EXPECT_TRUE(now.substr(now.size() - 511) == file.substr(file.size() - 511));
}

// A footer field changed, in both copies, with the checksum made right again.
void PatchFooters(const fs::path& vhd, std::size_t at, std::uint8_t value, bool fix_checksum) {
    std::string file = ReadFile(vhd);
    for (std::size_t footer : {std::size_t{0}, file.size() - 512}) {
        file[footer + at] = static_cast<char>(value);
        if (!fix_checksum) continue;
        std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(file.data()) + footer, 512);
        const std::uint32_t sum = VhdChecksum(bytes, 64);
        for (int i = 0; i < 4; ++i)
            bytes[64 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
    }
    WriteFile(vhd, file);
}

TEST(Vhd, DisksThatCannotBeUsedAreRefusedWithTheReason) {
    if (!HaveQemuImg()) GTEST_SKIP() << "qemu-img is not installed (scripts/setup test)";
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        bool fix_checksum;
        const char* said;
    } cases[] = {
        {.what = "differencing (disk type 4)",
         .at = 63,
         .value = 4,
         .fix_checksum = true,
         .said = " is a differencing VHD, whose disk is only whole with its parent: merge them "
                 "into one first (qemu-img convert -O raw "},
        {.what = "a machine suspended on it",
         .at = 84,
         .value = 1,
         .fix_checksum = true,
         .said = " is a VHD with a virtual machine suspended on it (its saved state is set): "
                 "resume that machine and shut it down first"},
        {.what = "a damaged footer",
         .at = 40,
         .value = 0x55,
         .fix_checksum = false,
         .said = " is a VHD whose footer is damaged (its checksum is wrong)"},
    };
    const auto refused = [](const VhdFixture& fixture, const std::string& said) {
        const std::string before = ReadFile(fixture.vhd);
        std::unique_ptr<DiskImage> image;
        const std::string failed = DiskImage::Open(fixture.vhd, image);
        EXPECT_EQ(failed.find(fs::canonical(fixture.vhd).string() + said), 0u) << failed;
        EXPECT_FALSE(image);
        EXPECT_TRUE(ReadFile(fixture.vhd) == before);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VhdFixture fixture("dynamic");
        PatchFooters(fixture.vhd, c.at, c.value, c.fix_checksum);
        refused(fixture, c.said);
    }
    // The unallocated third block's table entry (qemu's table lies at 600h) made the first's: a
    // write into one would land in the other.
    VhdFixture fixture("dynamic");
    std::string file = ReadFile(fixture.vhd);
    ASSERT_EQ(file.substr(0x600 + 8, 4), "\xFF\xFF\xFF\xFF");
    file.replace(0x600 + 8, 4, file.substr(0x600, 4));
    WriteFile(fixture.vhd, file);
    refused(fixture, " is a dynamic VHD whose blocks overlap each other or its tables");
}

// The growth by a block, cut at every step: the whole file, its length included, is as before
// the transaction or as after it.
TEST(Vhd, ADynamicDiskCutWhileItGrowsIsBeforeOrAfterWhole) {
    if (!HaveQemuImg()) GTEST_SKIP() << "qemu-img is not installed (scripts/setup test)";
    VhdFixture fixture("dynamic");
    const std::string before = ReadFile(fixture.vhd);
    ASSERT_TRUE(Transact(fixture.vhd, kChanges));
    const std::string after = ReadFile(fixture.vhd);
    ASSERT_GT(after.size(), before.size());

    const int cuts = testing::CutAtEveryStep(
        [&] {
            WriteFile(fixture.vhd, before);
            fs::remove(fixture.journal);
        },
        [&] { return Transact(fixture.vhd, kChanges); },
        [&] {
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(Opened(fixture.vhd));
            ::testing::internal::GetCapturedStderr();
            const std::string now = ReadFile(fixture.vhd);
            EXPECT_TRUE(now == before || now == after) << now.size();
        });
    EXPECT_GT(cuts, 10);
}

}  // namespace
}  // namespace vellmora::platform::image
