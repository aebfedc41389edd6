// A raw disk image under the undo journal: a transaction reaches the image only at its commit and
// then whole, bytes equal to what was there write nothing, a second run waits for the first, and a
// journal found at the start is put back, discarded or refused as what it is requires.

#include "platform/image/disk_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/disk_io.h"
#include "tests/platform/image/crash_harness.h"
#include "tests/platform/image/transactions.h"
#include "tests/support/temp_drive.h"

namespace vellmora::platform::image {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::vellmora::testing::Applied;
using ::vellmora::testing::Bytes;
using ::vellmora::testing::Change;
using ::vellmora::testing::CutRun;
using ::vellmora::testing::Opened;
using ::vellmora::testing::ReadFile;
using ::vellmora::testing::RunCut;
using ::vellmora::testing::TempDrive;
using ::vellmora::testing::Transact;
using ::vellmora::testing::WriteFile;

constexpr milliseconds kShort{200};
constexpr std::size_t kImageSize = 64 * 1024;

std::string Pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 512);
    return bytes;
}

// Two runs of blocks, one of them across a block boundary, one block written twice.
const std::vector<Change> kChanges = {
    {.offset = 1000, .bytes = Pattern(700, 'a')},
    {.offset = 40000, .bytes = "written once"},
    {.offset = 40004, .bytes = "twice"},
};

struct ImageFixture {
    TempDrive folder;
    fs::path path = folder.Path("dos.img");
    fs::path journal = folder.Path("dos.img.vellmora-undo");
    std::string before = Pattern(kImageSize, 'x');

    ImageFixture() { WriteFile(path, before); }
    std::string Now() const { return ReadFile(path); }
};

std::string ReadBack(DiskImage& image, std::uint64_t offset, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(image.Read(offset, bytes), "");
    return {bytes.begin(), bytes.end()};
}

// Counts the steps into the image and the journal.
struct StepCount final : disk_io::Watcher {
    int steps = 0;
    StepCount() { disk_io::watcher = this; }
    ~StepCount() override { disk_io::watcher = nullptr; }
    void Before(const disk_io::Event&) override { ++steps; }
};

timespec ModifiedAt(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

TEST(DiskImage, ATransactionReachesTheImageAtItsCommitWhole) {
    ImageFixture fixture;
    std::unique_ptr<DiskImage> image = Opened(fixture.path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Format(), DiskFormat::Raw);
    EXPECT_EQ(image->DiskSize(), kImageSize);
    EXPECT_TRUE(image->Writable());
    EXPECT_EQ(image->CanonicalPath(), fs::canonical(fixture.path).string());

    ASSERT_EQ(image->Begin(kShort, [] {}), "");
    for (const Change& change : kChanges)
        ASSERT_EQ(image->Write(change.offset, Bytes(change.bytes)), "");
    const std::string after = Applied(fixture.before, kChanges);
    // The run sees its own writes; the file holds none of them yet.
    EXPECT_EQ(ReadBack(*image, 900, 1000), after.substr(900, 1000));
    EXPECT_EQ(ReadBack(*image, 40000, 12), "writtwicence");
    EXPECT_TRUE(fixture.Now() == fixture.before);

    ASSERT_EQ(image->Commit(), "");
    EXPECT_TRUE(fixture.Now() == after);
    EXPECT_FALSE(fs::exists(fixture.journal));

    // The next transaction starts from what the last one left.
    ASSERT_EQ(image->Begin(kShort, [] {}), "");
    ASSERT_EQ(image->Write(kImageSize - 3, Bytes("end")), "");
    ASSERT_EQ(image->Commit(), "");
    EXPECT_TRUE(fixture.Now() == after.substr(0, kImageSize - 3) + "end");
}

TEST(DiskImage, BytesThatEndAsTheyWereWriteNothing) {
    ImageFixture fixture;
    const timeval old_times[2] = {{946684800, 0}, {946684800, 0}};
    utimes(fixture.path.c_str(), old_times);
    std::unique_ptr<DiskImage> image = Opened(fixture.path);
    ASSERT_TRUE(image);

    StepCount count;
    ASSERT_EQ(image->Begin(kShort, [] {}), "");
    ASSERT_EQ(image->Write(512, Bytes(fixture.before.substr(512, 1024))), "");
    ASSERT_EQ(image->Write(5000, Bytes("changed")), "");
    ASSERT_EQ(image->Write(5000, Bytes(fixture.before.substr(5000, 7))), "");  // and back
    ASSERT_EQ(image->Commit(), "");
    EXPECT_EQ(count.steps, 0);  // no journal made, nothing flushed
    EXPECT_TRUE(fixture.Now() == fixture.before);
    EXPECT_EQ(ModifiedAt(fixture.path).tv_sec, 946684800);
}

TEST(DiskImage, ARolledBackTransactionLeavesTheImageAndWritesOutsideOneAreRefused) {
    ImageFixture fixture;
    std::unique_ptr<DiskImage> image = Opened(fixture.path);
    ASSERT_TRUE(image);
    EXPECT_NE(image->Write(0, Bytes("no")), "");  // no transaction

    ASSERT_EQ(image->Begin(kShort, [] {}), "");
    EXPECT_EQ(image->Write(kImageSize - 2, Bytes("over")),
              "bytes 65534 to 65538 lie outside the disk in " + image->CanonicalPath() +
                  ", which ends at 65536");
    ASSERT_EQ(image->Write(100, Bytes("dropped")), "");
    ASSERT_EQ(image->RollBack(), "");
    EXPECT_EQ(ReadBack(*image, 100, 7), fixture.before.substr(100, 7));
    EXPECT_TRUE(fixture.Now() == fixture.before);
    EXPECT_FALSE(fs::exists(fixture.journal));
    std::vector<std::uint8_t> past(4);
    EXPECT_NE(image->Read(kImageSize - 2, past), "");
}

TEST(DiskImage, ASecondRunWaitsForTheFirstThenSeesWhatItWrote) {
    ImageFixture fixture;
    std::unique_ptr<DiskImage> first = Opened(fixture.path);
    std::unique_ptr<DiskImage> second = Opened(fixture.path);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->Begin(kShort, [] {}), "");
    ASSERT_EQ(first->Write(0, Bytes("first")), "");

    int waits = 0;
    EXPECT_EQ(second->Begin(kShort, [&] { ++waits; }),
              "another vellmora is writing to this drive and was not done within 200 ms");
    EXPECT_EQ(waits, 1);

    ASSERT_EQ(first->Commit(), "");
    ASSERT_EQ(second->Begin(kShort, [&] { ++waits; }), "");
    EXPECT_EQ(ReadBack(*second, 0, 5), "first");
    ASSERT_EQ(second->Write(2, Bytes("RST")), "");
    ASSERT_EQ(second->Commit(), "");
    EXPECT_EQ(fixture.Now().substr(0, 5), "fiRST");
    EXPECT_EQ(waits, 1);
}

// An emulator running on the image holds locks on a few of its bytes, as QEMU does: a change is
// refused at once with what holds the image, not waited for as another run's.
TEST(DiskImage, AnImageAnotherProgramLocksInPartIsRefusedAtOnce) {
    ImageFixture fixture;
    const int emulator = open(fixture.path.c_str(), O_RDONLY);
    struct flock bytes {};
    bytes.l_type = F_RDLCK;
    bytes.l_whence = SEEK_SET;
    bytes.l_start = 100;
    bytes.l_len = 2;
    ASSERT_EQ(fcntl(emulator, F_OFD_SETLK, &bytes), 0);
    std::unique_ptr<DiskImage> image = Opened(fixture.path);
    ASSERT_TRUE(image);
    int waits = 0;
    EXPECT_EQ(image->Begin(kShort, [&] { ++waits; }),
              fs::canonical(fixture.path).string() +
                  " is in use by another program, not by a run of vellmora (an emulator running "
                  "on it, say): stop that program first");
    EXPECT_EQ(waits, 0);
    close(emulator);
    EXPECT_EQ(image->Begin(kShort, [&] { ++waits; }), "");
    ASSERT_EQ(image->Commit(), "");
    EXPECT_TRUE(fixture.Now() == fixture.before);
}

TEST(DiskImage, AReadOnlyImageOrFolderTakesNoTransaction) {
    ImageFixture fixture;
    fs::permissions(fixture.path, fs::perms::owner_write, fs::perm_options::remove);
    std::unique_ptr<DiskImage> image = Opened(fixture.path);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->Writable());
    EXPECT_EQ(image->Begin(kShort, [] {}), fixture.path.string() + " is read-only");
    EXPECT_EQ(ReadBack(*image, 0, 3), fixture.before.substr(0, 3));

    fs::permissions(fixture.path, fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(fixture.folder.root(), fs::perms::owner_write, fs::perm_options::remove);
    image = Opened(fixture.path);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->Writable());
    EXPECT_NE(image->Begin(kShort, [] {}).find("cannot take the undo journal"), std::string::npos);
    fs::permissions(fixture.folder.root(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(fixture.Now() == fixture.before);
}

// The steps of kChanges' commit: the journal made (1), written (2), flushed (3) and its folder
// flushed (4); the image's two runs written (5, 6) and flushed (7); the journal removed (8) and
// its folder flushed (9).
constexpr int kFirstImageWrite = 5;
constexpr int kCommitSteps = 9;

// A run cut short in its commit, after its first write into the image: the journal is whole.
void CutInCommit(const ImageFixture& fixture) {
    ASSERT_EQ(RunCut(kFirstImageWrite + 1, {}, [&] { return Transact(fixture.path, kChanges); }),
              CutRun::Cut);
    ASSERT_TRUE(fs::exists(fixture.journal));
    ASSERT_NE(fixture.Now(), fixture.before);
}

TEST(DiskImage, AJournalFoundAtTheStartIsPutBackAndSaidOnStandardError) {
    ImageFixture fixture;
    CutInCommit(fixture);
    ::testing::internal::CaptureStderr();
    std::unique_ptr<DiskImage> image = Opened(fixture.path);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vellmora: " + fs::canonical(fixture.path).string() +
                        " was put back as it was before a run that was cut short while writing "
                        "it, from its undo journal " +
                        fixture.journal.string() + "\n");
    EXPECT_TRUE(fixture.Now() == fixture.before);
    EXPECT_FALSE(fs::exists(fixture.journal));
}

// An answer that must never write (the shell's completion, which hides standard error) leaves
// the journal and the half-written image to the next run, and gives the journal as its reason.
TEST(DiskImage, AJournalFoundByAnOpenThatMayNotWriteIsLeftAsItIs) {
    ImageFixture fixture;
    CutInCommit(fixture);
    const std::string cut = fixture.Now();
    const std::string journal = ReadFile(fixture.journal);
    std::unique_ptr<DiskImage> image;
    ::testing::internal::CaptureStderr();
    const std::string failed = DiskImage::Open(fixture.path, image, LeftJournal::Refuse);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(failed, fs::canonical(fixture.path).string() + " has an undo journal, " +
                          fixture.journal.string() +
                          ", left by a run that was cut short while writing it: the next run on "
                          "the image puts it back as it was");
    EXPECT_FALSE(image);
    EXPECT_TRUE(fixture.Now() == cut);
    EXPECT_TRUE(ReadFile(fixture.journal) == journal);
}

TEST(DiskImage, AJournalFoundAtTheStartThatCannotBePutBack) {
    struct Case {
        const char* what;
        void (*arrange)(const ImageFixture&);
        const char* refused;  // what the reason says after the path it begins with; null: opened
        bool journal_stays;
    };
    const Case cases[] = {
        {.what = "torn: cut off before it was whole, so the image was never touched",
         .arrange =
             [](const ImageFixture& f) {
                 const std::string whole = ReadFile(f.journal);
                 WriteFile(f.journal, whole.substr(0, whole.size() - 100));
                 WriteFile(f.path, f.before);
             },
         .refused = nullptr,
         .journal_stays = false},
        {.what = "of another image: this one was replaced by a copy",
         .arrange =
             [](const ImageFixture& f) {
                 WriteFile(f.folder.Path("copy.img"), f.before);
                 fs::rename(f.folder.Path("copy.img"), f.path);
             },
         .refused = " was made for another file than ",
         .journal_stays = true},
        {.what = "written since by another program, where the run cut short wrote",
         .arrange =
             [](const ImageFixture& f) {
                 std::string now = f.Now();
                 now[40001] = f.before[40001] == '#' ? '$' : '#';
                 WriteFile(f.path, now);
             },
         .refused = " does not fit ",
         .journal_stays = true},
        {.what = "no journal of ours",
         .arrange = [](const ImageFixture& f) { WriteFile(f.journal, "my notes"); },
         .refused = " is where ",
         .journal_stays = true},
        {.what = "on a read-only image",
         .arrange =
             [](const ImageFixture& f) {
                 fs::permissions(f.path, fs::perms::owner_write, fs::perm_options::remove);
             },
         .refused = " has an undo journal, ",
         .journal_stays = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageFixture fixture;
        CutInCommit(fixture);
        c.arrange(fixture);
        const std::string image_bytes = fixture.Now();
        const std::string journal_bytes = ReadFile(fixture.journal);
        std::unique_ptr<DiskImage> image;
        const std::string failed = DiskImage::Open(fixture.path, image);
        if (c.refused == nullptr) {
            EXPECT_EQ(failed, "");
        } else {
            EXPECT_NE(failed.find(c.refused), std::string::npos) << failed;
        }
        EXPECT_TRUE(fixture.Now() == image_bytes);
        EXPECT_EQ(fs::exists(fixture.journal), c.journal_stays);
        if (c.journal_stays) {
            EXPECT_TRUE(ReadFile(fixture.journal) == journal_bytes);
        }
        fs::permissions(fixture.path, fs::perms::owner_write, fs::perm_options::add);
    }
}

// Whoever may write the image's folder may put a FIFO where the journal lies: it is refused at
// once, never waited on (should the open wait, a writer comes after a while and lets it go on).
TEST(DiskImage, AFifoWhereTheJournalLiesIsRefusedWithoutWaiting) {
    ImageFixture fixture;
    ASSERT_EQ(mkfifo(fixture.journal.c_str(), 0600), 0);
    std::atomic<bool> opened{false};
    bool waited = false;
    std::thread writer([&] {
        for (int tenth = 0; tenth < 50 && !opened; ++tenth)
            std::this_thread::sleep_for(milliseconds(100));
        if (opened) return;
        waited = true;
        close(open(fixture.journal.c_str(), O_WRONLY | O_NONBLOCK));
    });
    std::unique_ptr<DiskImage> image;
    const std::string failed = DiskImage::Open(fixture.path, image);
    opened = true;
    writer.join();
    EXPECT_FALSE(waited) << "the open waited for a writer of the FIFO";
    EXPECT_EQ(failed, fixture.journal.string() + " is where " +
                          fs::canonical(fixture.path).string() +
                          "'s undo journal lies, but it is no file: move it away");
    EXPECT_TRUE(fixture.Now() == fixture.before);
    EXPECT_TRUE(fs::is_fifo(fixture.journal));
}

TEST(DiskImage, AJournalWhoseImageIsHeldIsAnotherRunWritingIt) {
    ImageFixture fixture;
    CutInCommit(fixture);
    // Another run in the middle of its commit holds the image's lock.
    const int writer = open(fixture.path.c_str(), O_RDWR);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &whole), 0);
    std::unique_ptr<DiskImage> image;
    EXPECT_EQ(
        DiskImage::Open(fixture.path, image),
        fs::canonical(fixture.path).string() + " is being written by another run of vellmora");
    EXPECT_TRUE(fs::exists(fixture.journal));
    close(writer);
}

// Sends a signal to the process itself at a step of the commit.
struct SignalAtStep final : disk_io::Watcher {
    int step;
    int signal;
    int steps = 0;
    SignalAtStep(int at, int sig) : step(at), signal(sig) { disk_io::watcher = this; }
    ~SignalAtStep() override { disk_io::watcher = nullptr; }
    void Before(const disk_io::Event&) override {
        if (++steps == step) kill(getpid(), signal);
    }
};

// A second run that opened the image before the first began its commit waits for the first,
// paused in the middle of its commit, and never takes the first's journal for one to roll back.
TEST(DiskImage, ASecondRunWaitsForAFirstPausedInItsCommitAndLeavesItsJournalAlone) {
    ImageFixture fixture;
    std::unique_ptr<DiskImage> second = Opened(fixture.path);
    ASSERT_TRUE(second);
    const pid_t first = fork();
    if (first == 0) {
        const SignalAtStep pause(kFirstImageWrite + 1, SIGSTOP);
        _exit(Transact(fixture.path, kChanges) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, WUNTRACED), first);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_TRUE(fs::exists(fixture.journal));

    ::testing::internal::CaptureStderr();
    int waits = 0;
    EXPECT_EQ(second->Begin(std::chrono::seconds(10),
                            [&] {
                                ++waits;
                                kill(first, SIGCONT);
                            }),
              "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // nothing was put back
    EXPECT_EQ(waits, 1);
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string after = Applied(fixture.before, kChanges);
    EXPECT_EQ(ReadBack(*second, 1000, 700), after.substr(1000, 700));
    ASSERT_EQ(second->Commit(), "");
    EXPECT_TRUE(fixture.Now() == after);
    EXPECT_FALSE(fs::exists(fixture.journal));
}

// TERM and HUP that arrive in the middle of a commit end the run right after it, with the image
// whole and its journal gone, and through the signal's own end (its default action here).
TEST(DiskImage, AnEndingSignalDuringTheCommitEndsTheRunRightAfterIt) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ImageFixture fixture;
        const pid_t child = fork();
        if (child == 0) {
            signal(sig, SIG_DFL);
            const SignalAtStep at(kFirstImageWrite, sig);
            Transact(fixture.path, kChanges);
            _exit(0);  // not reached: the signal ends the run when the commit is done
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(fixture.Now() == Applied(fixture.before, kChanges));
        EXPECT_FALSE(fs::exists(fixture.journal));
    }
}

// Every step of a commit, as a kill and as a power loss of every kind: the next start finds the
// image as it was before the transaction or with all of it, and a run afterwards writes it right.
TEST(DiskImage, ACommitCutAtAnyStepLeavesTheImageBeforeOrAfter) {
    ImageFixture fixture;
    const std::string after = Applied(fixture.before, kChanges);
    const int cuts = testing::CutAtEveryStep(
        [&] {
            WriteFile(fixture.path, fixture.before);
            fs::remove(fixture.journal);
        },
        [&] { return Transact(fixture.path, kChanges); },
        [&] {
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(Opened(fixture.path));
            ::testing::internal::GetCapturedStderr();
            const std::string now = fixture.Now();
            EXPECT_TRUE(now == fixture.before || now == after);
            EXPECT_FALSE(fs::exists(fixture.journal));
            ASSERT_TRUE(Transact(fixture.path, kChanges));
            EXPECT_TRUE(fixture.Now() == after);
        });
    EXPECT_GE(cuts, kCommitSteps);
}

}  // namespace
}  // namespace vellmora::platform::image
