/*
 * Resolves an image path to the regular file or block device behind it, opens that, and settles
 * where its undo journal lies. Open drives the work: it refuses a mounted device before opening,
 * opens through OpenFile, takes the identity from the open descriptor, refuses a file that a loop
 * device uses, and ends in PlaceJournal, which needs canonical_ set. Failures travel back as text,
 * with an empty string for success. Being read-only is no failure: the reason gathers in
 * read_only_ and the open goes on. The helpers above it read sysfs, the mount table and the
 * environment.
 */
#include "platform/image/image_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/drive_root.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"

namespace vellmora::platform::image {
namespace {

constexpr char kJournalSuffix[] = ".vellmora-undo";

// Gives empty when the text cannot be had, which the callers take as no such entry. Without a
// newline, find gives npos and substr keeps the whole text.
std::string FirstLine(const std::string& path) {
    const std::string text = SystemFileText(path.c_str()).value_or(std::string());
    return text.substr(0, text.find('\n'));
}

// Leaves out names that start with a dot, so also "." and "..". A folder that cannot be opened
// gives an empty list, and the sorting makes a search that stops at the first match independent of
// readdir's order.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Follows symbolic links, so two links to one device compare equal. Empty means that the path
// could not be resolved, with the reason in errno.
std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// "8:16" as the mount table and sysfs write a device number.
std::string DeviceNumber(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The device and its partitions, as the mount table names them.
std::set<std::string> DeviceAndPartitions(dev_t device) {
    const std::string number = DeviceNumber(device);
    std::set<std::string> numbers = {number};
    const std::string folder = "/sys/dev/block/" + number;
    // A partition is a subfolder holding a file named partition. Other subfolders, such as queue,
    // lack it and are passed over. When the device is itself a partition, its own number stays the
    // sole entry.
    for (const std::string& name : Names(folder)) {
        const std::string part = FirstLine(folder + "/" + name + "/dev");
        if (!part.empty() && access((folder + "/" + name + "/partition").c_str(), F_OK) == 0)
            numbers.insert(part);
    }
    return numbers;
}

// Where the device or a partition of it is mounted, or empty.
std::string MountedAt(dev_t device) {
    const std::set<std::string> numbers = DeviceAndPartitions(device);
    // Each line: its id, its parent's, the device's number, the root inside it, the mount point.
    const std::string table = host::ReadMountInfo();
    // The last line may lack its newline: end is then the table's size, and at = end + 1 ends the
    // loop.
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = std::min(table.find('\n', at), table.size());
        std::vector<std::string_view> fields;
        std::string_view line(table.data() + at, end - at);
        // Splits off no more than the five leading fields. From "36 35 8:17 / /mnt/card rw" it
        // takes "8:17" as fields[2] and "/mnt/card" as fields[4]. The views point into table, so
        // what is returned is copied out.
        while (fields.size() < 5 && !line.empty()) {
            const std::size_t blank = std::min(line.find(' '), line.size());
            if (blank > 0) fields.push_back(line.substr(0, blank));
            line.remove_prefix(std::min(blank + 1, line.size()));
        }
        if (fields.size() == 5 && numbers.contains(std::string(fields[2])))
            return std::string(fields[4]);
        at = end + 1;
    }
    return {};
}

// The device's name under /dev/disk/by-id, which stays the same wherever the card is plugged in;
// the kernel's name when udev gives it none.
std::string StableName(const std::string& canonical) {
    const std::string folder = "/dev/disk/by-id";
    // Several links may lead to one device. Names is sorted, so the same links yield the same name
    // on every run, and a journal left by one run is looked for under that name by the next.
    for (const std::string& name : Names(folder))
        if (Canonical(folder + "/" + name) == canonical) return name;
    return canonical.substr(canonical.rfind('/') + 1);
}

// $XDG_STATE_HOME/vellmora, else ~/.local/state/vellmora, made when it is missing.
std::string StateFolder(std::string& problem) {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A value that is not an absolute path counts as unset.
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else if (home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/state";
    } else {
        problem = "neither XDG_STATE_HOME nor HOME names a folder for the undo journal";
        return {};
    }
    const std::string folder = base + "/vellmora";
    // Makes each folder of the path in turn: for /home/u/.local/state/vellmora first /home, then
    // /home/u, and so on. At the last step find gives npos, so substr yields the whole path and
    // the loop ends after it. A folder already there reports EEXIST and is kept.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string step = folder.substr(0, slash);
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = host::FailedFor("cannot make " + step + " for the undo journal");
            return {};
        }
    }
    return folder;
}

// The owner's write bit counts as it does for the DOS files of a folder drive, also for root.
bool FolderWritable(int folder) {
    struct stat st {};
    struct statvfs fs {};
    // Root passes the faccessat test whatever the mode bits say, hence the separate look at
    // S_IWUSR. AT_EACCESS asks for the effective user, as the later opens do.
    return faccessat(folder, ".", W_OK, AT_EACCESS) == 0 && fstat(folder, &st) == 0 &&
           (st.st_mode & S_IWUSR) != 0 && fstatvfs(folder, &fs) == 0 &&
           (fs.f_flag & ST_RDONLY) == 0;
}

}  // namespace

// Compares device and inode, not paths, so a backing file known by another name, such as a hard
// link, is still recognised.
std::string LoopDeviceOver(const ImageIdentity& file) {
    for (const std::string& name : Names("/sys/block")) {
        if (!name.starts_with("loop")) continue;
        const std::string backing = FirstLine("/sys/block/" + name + "/loop/backing_file");
        struct stat st {};
        if (!backing.empty() && stat(backing.c_str(), &st) == 0 && st.st_dev == file.device &&
            st.st_ino == file.inode)
            return "/dev/" + name;
    }
    return {};
}

HostImage::~HostImage() {
    if (fd_ >= 0) close(fd_);
    if (journal_.folder >= 0) close(journal_.folder);
}

// Call it once on an object: it relies on fd_ and read_only_ being as a new object has them. When
// it fails, what was opened so far is closed by the destructor.
std::string HostImage::Open(const std::string& path, HostUse use) {
    canonical_ = Canonical(path);
    if (canonical_.empty()) return host::FailedFor("cannot open the image " + path);
    struct stat st {};
    if (stat(canonical_.c_str(), &st) != 0) return host::FailedFor("cannot open the image " + path);
    const bool block_device = S_ISBLK(st.st_mode);
    if (!block_device && !S_ISREG(st.st_mode))
        return path + " is neither an image file nor a block device";

    // A card's device is taken exclusively: the kernel refuses it while a file system on it is
    // mounted, and keeps another program from opening it so meanwhile. Where it or a partition of
    // it is mounted is said first, with the way out.
    if (block_device) {
        if (const std::string at = MountedAt(st.st_rdev); !at.empty())
            return path + " is mounted at " + at + ": unmount it first (umount " + at +
                   "), or run vellmora in that folder instead";
    }
    const bool changes = use == HostUse::Change;
    const int exclusive = block_device && changes ? O_EXCL : 0;
    // A file without its owner's write bit is read-only, as on a folder drive, also for root.
    const int access = changes && (block_device || (st.st_mode & S_IWUSR) != 0) ? O_RDWR : O_RDONLY;
    if (access == O_RDONLY)
        read_only_ = path + (changes ? " is read-only" : " is open to be read only");
    if (std::string failed = OpenFile(path, access | exclusive); !failed.empty()) return failed;
    // Asked again of the descriptor, so the identity below is that of the file actually opened,
    // even if the path has come to name another since the first stat.
    if (fstat(fd_, &st) != 0) return host::FailedFor("cannot open the image " + path);

    if (block_device) {
        std::uint64_t size = 0;
        // st_size does not tell a block device's size, so the kernel is asked for it in bytes. The
        // identity of a device is given its length alone.
        if (ioctl(fd_, BLKGETSIZE64, &size) != 0) return host::FailedFor("cannot size " + path);
        identity_ = {.length = size};
    } else {
        identity_ = {.device = st.st_dev,
                     .inode = st.st_ino,
                     .length = static_cast<std::uint64_t>(st.st_size)};
        if (const std::string loop = LoopDeviceOver(identity_); !loop.empty())
            return path + " backs the loop device " + loop +
                   ", through which the kernel may write it meanwhile: unmount it and detach " +
                   loop + " (udisksctl loop-delete -b " + loop + ", or losetup -d " + loop +
                   "), or run vellmora in the folder where it is mounted instead";
    }
    return PlaceJournal(block_device);
}

// Sets fd_, and read_only_ when the access asked for is refused but reading may still work. EBUSY
// is told apart first, since opening for reading would not help there.
std::string HostImage::OpenFile(const std::string& path, int flags) {
    fd_ = open(canonical_.c_str(), flags | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 && errno == EBUSY)
        return path + " is in use: a file system on it is mounted, or another program holds it";
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        read_only_ = path + " is read-only";
        // O_EXCL stays in flags, so a device that can only be read is still held exclusively when
        // the caller asked for that.
        fd_ = open(canonical_.c_str(), (flags & ~O_RDWR) | O_RDONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) return host::FailedFor("cannot open the image " + path);
    return {};
}

std::string HostImage::PlaceJournal(bool block_device) {
    std::string folder;
    std::string name;
    if (block_device) {
        std::string problem;
        folder = StateFolder(problem);
        if (!problem.empty()) return problem;
        name = StableName(canonical_);
    } else {
        const std::size_t slash = canonical_.rfind('/');
        // canonical_ is absolute, so a slash is found. For "/disk.img" it is at 0 and the folder
        // is "/", which the path below must not follow with a second slash.
        folder = slash == 0 ? "/" : canonical_.substr(0, slash);
        name = canonical_.substr(slash + 1);
    }
    journal_.name = name + kJournalSuffix;
    journal_.path = folder + (folder.ends_with('/') ? "" : "/") + journal_.name;
    // Needed for a read-only image too, because JournalFound looks the name up relative to this
    // descriptor.
    journal_.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (journal_.folder < 0)
        return host::FailedFor("cannot open " + folder + " for the undo journal");
    // Tested just when nothing else forbids writing, so that an earlier reason is not overwritten.
    if (read_only_.empty() && !FolderWritable(journal_.folder))
        read_only_ = canonical_ + " is read-only here: its folder " + folder +
                     " cannot take the undo journal that a change needs";
    return {};
}

bool HostImage::JournalFound() const {
    // Does not follow a symbolic link, so even a dangling one under the journal's name counts as
    // found.
    struct stat st {};
    return fstatat(journal_.folder, journal_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace vellmora::platform::image
