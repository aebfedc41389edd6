/*
 * Runs a piece of disk-writing code in a forked child, ends it just before a chosen step, and can
 * first rewrite its files to what a power loss might have left. A watcher hooked into disk_io logs
 * each write, resize and name change until a flush settles it, and at the cut undoes the log and
 * replays the part that survives. The child reports its count of unflushed writes through a pipe,
 * and its exit status tells a cut from a normal end. The outermost loop uses that count to choose
 * the losses to try at every step, restoring the files before each run.
 */
#include "tests/platform/image/crash_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include "platform/image/disk_io.h"

namespace vellmora::testing {
namespace {

namespace disk_io = platform::image::disk_io;

// Must differ from the child's other exit statuses: 0 and 1 for the body's result, 2 for a failure
// while the loss is played.
constexpr int kCutStatus = 77;
// The most that a torn write leaves: of 600 bytes the first 256 land, while a write of 100 lands
// whole.
constexpr std::size_t kHalfSector = 256;

std::uint64_t LengthOf(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::vector<std::uint8_t> ReadAll(int fd) {
    std::vector<std::uint8_t> bytes(LengthOf(fd));
    disk_io::ReadAt(fd, 0, bytes);
    return bytes;
}

// Calls pwrite itself, going on after short writes. A failure exits with 2, which RunCut reports
// as Failed, so a half-played loss is not taken for a cut.
void WriteRaw(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t done = pwrite(fd, bytes, n, static_cast<off_t>(offset));
        if (done <= 0) _exit(2);
        bytes += done;
        n -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
}

// Watches the steps of the child's run and, at the k-th, plays the power loss and ends it.
class Cutter final : public disk_io::Watcher {
  public:
    // At the cut, the number of writes not yet flushed is written to report.
    Cutter(int k, PowerLoss loss, int report) : k_(k), loss_(loss), report_(report) {}

    // Called before the step is carried out, so step k itself never happens: with k = 3, steps 1
    // and 2 are done and the third is not.
    void Before(const disk_io::Event& event) override {
        if (++steps_ == k_) End();
        switch (event.step) {
            case disk_io::Step::Write: {
                // The length must be noted before this write can make the file longer.
                Seen(event.fd);
                std::vector<std::uint8_t> old(event.bytes.size());
                disk_io::ReadAt(event.fd, event.offset, old);
                writes_.push_back({.fd = event.fd,
                                   .offset = event.offset,
                                   .old = std::move(old),
                                   .now = {event.bytes.begin(), event.bytes.end()},
                                   .resize = false,
                                   .length = 0});
                break;
            }
            case disk_io::Step::Resize:
                Seen(event.fd);
                writes_.push_back({.fd = event.fd,
                                   .offset = 0,
                                   .old = {},
                                   .now = {},
                                   .resize = true,
                                   .length = event.length});
                break;
            // Getting here means the run is not cut at this flush, so it is counted as done: the
            // present length becomes the durable one and this file's writes can no longer be lost.
            case disk_io::Step::Flush:
                Seen(event.fd).flushed_length = LengthOf(event.fd);
                std::erase_if(writes_, [&](const Write& w) { return w.fd == event.fd; });
                break;
            case disk_io::Step::Create:
                names_.push_back(
                    {.folder = event.fd, .name = event.name, .removed = false, .bytes = {}});
                break;
            case disk_io::Step::Remove: {
                // The contents are read while the name still exists, since Lose may have to make
                // the file again. One that cannot be opened is logged as empty.
                const int fd = openat(event.fd, event.name, O_RDONLY);
                names_.push_back({.folder = event.fd,
                                  .name = event.name,
                                  .removed = true,
                                  .bytes = fd >= 0 ? ReadAll(fd) : std::vector<std::uint8_t>{}});
                if (fd >= 0) close(fd);
                break;
            }
            // Only names in this folder are settled; flushing a file's contents does not settle
            // its name.
            case disk_io::Step::FlushFolder:
                std::erase_if(names_, [&](const Name& n) { return n.folder == event.fd; });
                break;
        }
    }

  private:
    struct File {
        std::uint64_t flushed_length = 0;
    };
    // A write, or a length set (resize).
    struct Write {
        int fd;
        std::uint64_t offset;
        std::vector<std::uint8_t> old, now;
        bool resize;
        std::uint64_t length;
    };
    struct Name {
        int folder;
        std::string name;
        bool removed;
        std::vector<std::uint8_t> bytes;  // a removed file's, to give it back
    };

    // Notes the length at the first sight of a descriptor only; later calls return the same entry,
    // which Flush updates.
    File& Seen(int fd) {
        auto [it, made] = files_.try_emplace(fd);
        if (made) it->second.flushed_length = LengthOf(fd);
        return it->second;
    }

    // Decides by the write's index in the log. The torn write counts as kept here and is shortened
    // in Lose. A sample draws one number per write from a generator seeded with which, so the same
    // seed and log give the same choice.
    bool Kept(std::size_t n, std::mt19937& random) const {
        switch (loss_.kind) {
            case PowerLoss::Kind::KeepAll:
            case PowerLoss::Kind::TornLast:
                return true;
            case PowerLoss::Kind::LoseAll:
                return false;
            case PowerLoss::Kind::LoseOne:
                return n != loss_.which;
            case PowerLoss::Kind::Sample:
                return random() % 2 == 0;
        }
        return true;
    }

    // With KeepAll the files stay as written, as when only the process dies. _exit runs no
    // destructors or exit handlers, so the body gets no chance to tidy up.
    [[noreturn]] void End() {
        if (loss_.kind != PowerLoss::Kind::KeepAll) Lose();
        const std::size_t unflushed = writes_.size();
        (void)!::write(report_, &unflushed, sizeof unflushed);
        _exit(kCutStatus);
    }

    // The files as their last flush left them, then the writes that survive laid over them in
    // the order they were made; names made or removed since their folder's flush are undone.
    void Lose() {
        // Newest first, so overlapping writes unwind properly: if A became B and then C, laying
        // back B and then A ends at A. A resize has no old bytes and writes nothing here.
        for (auto it = writes_.rbegin(); it != writes_.rend(); ++it)
            WriteRaw(it->fd, it->offset, it->old.data(), it->old.size());
        // Comes after the old bytes are laid back, because that can lengthen a file again. Every
        // logged write passed through Seen, so at() finds its entry.
        for (const Write& w : writes_)
            if (ftruncate(w.fd, static_cast<off_t>(files_.at(w.fd).flushed_length)) != 0) _exit(2);
        std::mt19937 random(static_cast<std::uint32_t>(loss_.which));
        for (std::size_t n = 0; n < writes_.size(); ++n) {
            if (!Kept(n, random)) continue;
            const Write& w = writes_[n];
            if (w.resize) {
                if (ftruncate(w.fd, static_cast<off_t>(w.length)) != 0) _exit(2);
                continue;
            }
            // Only a write at the very end of the log is torn; if the last entry is a resize, it
            // was applied whole above.
            const bool torn = loss_.kind == PowerLoss::Kind::TornLast && n + 1 == writes_.size();
            WriteRaw(w.fd, w.offset, w.now.data(),
                     torn ? std::min(kHalfSector, w.now.size()) : w.now.size());
        }
        // Newest first here too: a file made and then removed is first given back and then
        // unlinked, so it ends up absent, as before.
        for (auto it = names_.rbegin(); it != names_.rend(); ++it) {
            if (!it->removed) {
                unlinkat(it->folder, it->name.c_str(), 0);
                continue;
            }
            const int fd = openat(it->folder, it->name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) _exit(2);
            WriteRaw(fd, 0, it->bytes.data(), it->bytes.size());
            close(fd);
        }
    }

    int k_;
    PowerLoss loss_;
    int report_;
    int steps_ = 0;
    std::map<int, File> files_;
    std::vector<Write> writes_;
    std::vector<Name> names_;
};

}  // namespace

std::string PowerLoss::Name() const {
    switch (kind) {
        case Kind::KeepAll:
            return "nothing lost";
        case Kind::LoseAll:
            return "all unflushed writes lost";
        case Kind::LoseOne:
            return "unflushed write " + std::to_string(which) + " lost";
        case Kind::TornLast:
            return "the last write torn";
        case Kind::Sample:
            return "sample " + std::to_string(which);
    }
    return {};
}

// One unflushed write gives 4 losses and three give 3 + 3 + 4 = 10. Up to two writes, keeping all,
// losing all and losing each one already cover every combination, so samples start at three.
std::vector<PowerLoss> LossesFor(std::size_t n) {
    std::vector<PowerLoss> losses = {{PowerLoss::Kind::KeepAll, 0}};
    if (n == 0) return losses;
    losses.push_back({PowerLoss::Kind::LoseAll, 0});
    losses.push_back({PowerLoss::Kind::TornLast, 0});
    for (std::size_t i = 0; i < n; ++i)
        losses.push_back({PowerLoss::Kind::LoseOne, i});
    if (n > 2)
        for (std::size_t seed = 1; seed <= 4; ++seed)
            losses.push_back({PowerLoss::Kind::Sample, seed});
    return losses;
}

CutRun RunCut(int k, const PowerLoss& loss, const std::function<bool()>& body,
              std::size_t* unflushed) {
    int report[2];
    if (pipe(report) != 0) return CutRun::Failed;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        Cutter cutter(k, loss, report[1]);
        // Set after the fork, so only the child is watched and the caller's own disk access is not
        // counted.
        disk_io::watcher = &cutter;
        const bool ok = body();
        disk_io::watcher = nullptr;
        _exit(ok ? 0 : 1);
    }
    // The parent's copy of the write end must be closed before the read; otherwise a child that
    // finishes without reporting would leave the read waiting for ever.
    close(report[1]);
    std::size_t count = 0;
    // A body that was not cut sends nothing, and the count is then 0.
    if (read(report[0], &count, sizeof count) != sizeof count) count = 0;
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (unflushed != nullptr) *unflushed = count;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCutStatus) return CutRun::Cut;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return CutRun::Finished;
    return CutRun::Failed;
}

// Returns the number of cuts checked. A body of 5 steps is cut at k = 1 to 5 and finishes at k =
// 6, which ends the loop; a failed run ends it too, after the EXPECT_NE has recorded it.
int CutAtEveryStep(const std::function<void()>& restore, const std::function<bool()>& body,
                   const std::function<void()>& check) {
    int cuts = 0;
    for (int k = 1;; ++k) {
        std::size_t unflushed = 0;
        restore();
        // This run only learns how many writes are unflushed at step k; check is not called for
        // it.
        const CutRun kill = RunCut(k, {}, body, &unflushed);
        EXPECT_NE(kill, CutRun::Failed) << "step " << k;
        if (kill != CutRun::Cut) return cuts;
        for (const PowerLoss& loss : LossesFor(unflushed)) {
            SCOPED_TRACE("step " + std::to_string(k) + ", " + loss.Name());
            // The files were changed by the run before, and step k is the same step only if the
            // body starts from the same state.
            restore();
            EXPECT_EQ(RunCut(k, loss, body), CutRun::Cut);
            check();
            ++cuts;
        }
    }
}

}  // namespace vellmora::testing
