// Every host call of a memo load and a memo save made to fail, one at a time: the status is the
// one its failure stands for, the text in memory is what that status promises, and the file on
// the drive is its old bytes after a failed save and the saved ones after a good one, with no
// temporary file beside it, with unnamed temporary files and with named ones (a FAT drive).

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "memo/files.h"
#include "memo/record.h"
#include "platform/file_faults.h"
#include "platform/host_path.h"
#include "tests/reliability/fault_table.h"
#include "tests/support/host_features.h"
#include "tests/support/temp_drive.h"

namespace vellmora::memo {
namespace {

using platform::faults::Call;
using platform::faults::Fault;
using platform::faults::Plan;
using ::vellmora::testing::Describe;
using ::vellmora::testing::MakesUnnamedFiles;
using ::vellmora::testing::OnePastTheLast;

constexpr char kFile[] = "LINE 1\r\nLINE 2\r\n\x1A";

struct LoadCase {
    Fault fault;
    MemoFileStatus status;
    bool text_loaded;  // the buffer holds the file, else the empty text
};

// A load: the open, one block read of the whole file, the close.
TEST(MemoLoadFaults, EachFailureIsItsStatus) {
    const LoadCase cases[] = {
        {{.call = Call::Open, .nth = 1, .error = EACCES}, MemoFileStatus::CannotOpen, false},
        {{.call = Call::Open, .nth = 1, .error = EMFILE}, MemoFileStatus::CannotOpen, false},
        {{.call = Call::Open, .nth = 1, .error = ENOTDIR}, MemoFileStatus::BadPath, false},
        {{.call = Call::Read, .nth = 1, .error = EIO}, MemoFileStatus::ReadFailed, false},
        // The file was cut while it was read: fewer bytes than its size.
        {{.call = Call::Read, .nth = 1, .moved = 0}, MemoFileStatus::ReadFailed, false},
        {{.call = Call::Read, .nth = 1, .moved = 3}, MemoFileStatus::Ok, true},
        {{.call = Call::Read, .nth = 1, .error = EINTR}, MemoFileStatus::Ok, true},
        {{.call = Call::Close, .nth = 1, .error = EIO}, MemoFileStatus::CloseFailed, true},
    };
    const std::string file(kFile, sizeof kFile - 1);
    std::vector<Fault> faults;
    for (const LoadCase& c : cases) {
        faults.push_back(c.fault);
        ::vellmora::testing::TempDrive drive;
        drive.Write("GAMES.BAT", file);
        std::vector<std::uint8_t> buffer(100, 'x');
        std::int32_t size = -1;
        const Plan plan({c.fault});
        const MemoFileStatus status = ReadMemoFile(buffer.data(), 100, "GAMES.BAT", size);
        const std::string what = Describe(c.fault);
        EXPECT_TRUE(plan.AllFired()) << what;
        EXPECT_EQ(status, c.status) << what;
        if (c.text_loaded) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 18), file + '\x1A') << what;
        } else if (c.status != MemoFileStatus::ReadFailed) {
            EXPECT_EQ(buffer[0], kEndOfText) << what;
        }
        if (c.status == MemoFileStatus::ReadFailed) {
            EXPECT_EQ(buffer[static_cast<std::size_t>(size)], kEndOfText) << what;
        }
        EXPECT_EQ(drive.Read("GAMES.BAT"), file) << what;
        EXPECT_EQ(drive.Listing(), "GAMES.BAT") << what;
    }
    for (const Fault& past : OnePastTheLast(faults)) {
        ::vellmora::testing::TempDrive drive;
        drive.Write("GAMES.BAT", file);
        std::vector<std::uint8_t> buffer(100);
        std::int32_t size = 0;
        const Plan plan({past});
        EXPECT_EQ(ReadMemoFile(buffer.data(), 100, "GAMES.BAT", size), MemoFileStatus::Ok);
        EXPECT_FALSE(plan.AllFired()) << "the table leaves out " << Describe(past);
    }
}

struct SaveCase {
    Fault fault;
    MemoFileStatus status;
};

// A save: the folder opened and the temporary file made in it, one block write, the flush, the
// close, the rename (which an unnamed temporary file needs twice: it gets a name first) and the
// folder's flush, after which the new file is in place whatever happens.
TEST(MemoSaveFaults, EachFailureIsItsStatusAndLeavesTheOldFileWhole) {
    const struct {
        bool unnamed;
        std::vector<SaveCase> cases;
    } modes[] = {
        {false,
         {
             {{.call = Call::Create, .nth = 1, .error = EACCES}, MemoFileStatus::CreateFailed},
             {{.call = Call::Create, .nth = 2, .error = ENOSPC}, MemoFileStatus::CreateFailed},
             {{.call = Call::Write, .nth = 1, .error = ENOSPC}, MemoFileStatus::WriteFailed},
             {{.call = Call::Write, .nth = 1, .moved = 0}, MemoFileStatus::WriteFailed},
             {{.call = Call::Write, .nth = 1, .moved = 2}, MemoFileStatus::Ok},
             {{.call = Call::Write, .nth = 1, .error = EINTR}, MemoFileStatus::Ok},
             {{.call = Call::Flush, .nth = 1, .error = EIO}, MemoFileStatus::CloseFailed},
             {{.call = Call::Close, .nth = 1, .error = EIO}, MemoFileStatus::CloseFailed},
             {{.call = Call::Rename, .nth = 1, .error = EACCES}, MemoFileStatus::CloseFailed},
             {{.call = Call::Flush, .nth = 2, .error = EIO}, MemoFileStatus::Ok},
         }},
        {true,
         {
             {{.call = Call::Create, .nth = 2, .error = EMFILE}, MemoFileStatus::CreateFailed},
             {{.call = Call::Write, .nth = 1, .error = EDQUOT}, MemoFileStatus::WriteFailed},
             {{.call = Call::Flush, .nth = 1, .error = EIO}, MemoFileStatus::CloseFailed},
             {{.call = Call::Rename, .nth = 1, .error = ENOSPC}, MemoFileStatus::CloseFailed},
             {{.call = Call::Close, .nth = 1, .error = EIO}, MemoFileStatus::CloseFailed},
             {{.call = Call::Rename, .nth = 2, .error = EIO}, MemoFileStatus::CloseFailed},
             {{.call = Call::Flush, .nth = 2, .error = EIO}, MemoFileStatus::Ok},
         }},
    };
    const std::string old(kFile, sizeof kFile - 1);
    const std::string text = "NEW TEXT\r\n\x1A";
    const ::vellmora::testing::HostFeaturesSaved features;
    const std::filesystem::path drives = std::filesystem::temp_directory_path();
    for (const auto& mode : modes) {
        if (mode.unnamed && !MakesUnnamedFiles(drives)) continue;
        std::vector<Fault> faults;
        for (const SaveCase& c : mode.cases) {
            faults.push_back(c.fault);
            ::vellmora::testing::TempDrive drive;
            platform::host::HostFeatures().unnamed_temp = mode.unnamed;
            drive.Write("GAMES.BAT", old);
            std::vector<std::uint8_t> buffer(text.begin(), text.end());
            MemoRecord m;
            InitMemoText(m, static_cast<std::uint16_t>(buffer.size()), buffer.data());
            m.Modified = true;
            const Plan plan({c.fault});
            const MemoFileStatus status = SaveMemoFile(m, "GAMES.BAT");
            const std::string what = Describe(c.fault) + (mode.unnamed ? ", unnamed" : ", named");
            EXPECT_TRUE(plan.AllFired()) << what;
            EXPECT_EQ(status, c.status) << what;
            const bool saved = c.status == MemoFileStatus::Ok;
            EXPECT_EQ(m.Modified, !saved) << what;
            EXPECT_EQ(drive.Read("GAMES.BAT"), saved ? text : old) << what;
            EXPECT_EQ(drive.Listing(), "GAMES.BAT") << what;
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text) << what;
        }
        for (const Fault& past : OnePastTheLast(faults)) {
            ::vellmora::testing::TempDrive drive;
            platform::host::HostFeatures().unnamed_temp = mode.unnamed;
            std::vector<std::uint8_t> buffer(text.begin(), text.end());
            MemoRecord m;
            InitMemoText(m, static_cast<std::uint16_t>(buffer.size()), buffer.data());
            const Plan plan({past});
            EXPECT_EQ(SaveMemoFile(m, "GAMES.BAT"), MemoFileStatus::Ok);
            EXPECT_FALSE(plan.AllFired()) << "the table leaves out " << Describe(past);
        }
    }
}

}  // namespace
}  // namespace vellmora::memo
