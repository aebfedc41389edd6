/*
 * Gives a test its own drive by changing process-wide state: the constructor makes a temporary
 * folder, points VELLMORA_DRIVE and the current directory at it, and the destructor undoes this
 * before deleting the folder. Since both settings belong to the process, drives that overlap must
 * end in reverse order of their making. The file methods resolve their names against the drive's
 * root, and reading, writing and listing go on to the free functions, which take any host path.
 */
#include "tests/support/temp_drive.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vellmora::testing {

namespace fs = std::filesystem;

TempDrive::TempDrive() : previous_directory_(fs::current_path()) {
    // mkdtemp overwrites the six X's in place, so pattern then holds the real folder name. A
    // failure throws before the environment or the current directory has changed.
    std::string pattern = (fs::temp_directory_path() / "vellmora-drive-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary drive");
    root_ = pattern;
    if (const char* drive = std::getenv("VELLMORA_DRIVE")) {
        had_drive_ = true;
        previous_drive_ = drive;
    }
    setenv("VELLMORA_DRIVE", root_.c_str(), 1);
    fs::current_path(root_);
}

TempDrive::~TempDrive() {
    // Leaves the folder before it is deleted, so the process is not left in a directory that is
    // gone.
    fs::current_path(previous_directory_);
    // The flag tells a variable that was set but empty from one that was unset.
    if (had_drive_)
        setenv("VELLMORA_DRIVE", previous_drive_.c_str(), 1);
    else
        unsetenv("VELLMORA_DRIVE");
    // With an error code remove_all reports a failed deletion there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TempDrive::Write(std::string_view relative, std::string_view bytes) const {
    WriteFile(Path(relative), bytes);
}

std::string TempDrive::Read(std::string_view relative) const {
    // ReadFile gives an empty string for a missing file, which would look like an empty one; this
    // check makes it an error.
    if (!fs::is_regular_file(Path(relative)))
        throw std::runtime_error("no file " + std::string(relative));
    return ReadFile(Path(relative));
}

bool TempDrive::Exists(std::string_view relative) const {
    return fs::exists(Path(relative));
}

void TempDrive::MakeFolder(std::string_view relative) const {
    fs::create_directories(Path(relative));
}

void TempDrive::MakeReadOnly(std::string_view relative) const {
    fs::permissions(Path(relative),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

void TempDrive::SetModified(std::string_view relative, std::time_t when) const {
    // Access and modification time, in whole seconds, so Modified gives back exactly the value
    // set.
    const timeval times[2] = {{when, 0}, {when, 0}};
    if (utimes(Path(relative).c_str(), times) != 0) throw std::runtime_error("cannot set the time");
}

std::time_t TempDrive::Modified(std::string_view relative) const {
    struct stat st {};
    if (stat(Path(relative).c_str(), &st) != 0) throw std::runtime_error("no file to stat");
    return st.st_mtime;
}

std::string TempDrive::Listing() const {
    // Qualified because the member's name hides the free function.
    return testing::Listing(root_);
}

std::string ReadFile(const fs::path& path) {
    // Read in one piece: disk images of megabytes are read many times over by the image tests.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at its end, the stream's position is the file's size.
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

std::string Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory iteration has no set order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names)
        listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value has mktime work out whether summer time applies on that date.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

int OpenDescriptors() {
    // The count includes the descriptor the iteration itself holds, so compare two counts instead
    // of reading one as exact.
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

}  // namespace vellmora::testing
