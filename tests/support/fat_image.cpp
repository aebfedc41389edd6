/*
 * Builds a disk image in a fresh temporary folder by composing command lines for external tools,
 * and reads it back the same way. Every command runs through Shell; Must adds an exception with
 * the tool's output when the status is not zero, while Type, Names and Fsck do not throw for it.
 * The mtools calls name the volume by image path and byte offset, so partitioned and unpartitioned
 * images take the same route. Scratch files have fixed names in the image's folder, so calls on
 * one image must not overlap.
 */
#include "tests/support/fat_image.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_drive.h"

namespace vellmora::testing {
namespace {

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// In a pipeline the redirection and the status are those of the last command, so the partitioning
// step is judged by sfdisk.
void Must(const std::string& command) {
    std::string output;
    if (Shell(command + " 2>&1", &output) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
}

std::string Mtools(std::string_view dos_path) {
    std::string path(dos_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    return Quoted("::" + path);
}

}  // namespace

int Shell(const std::string& command, std::string* output) {
    // mtools checks a volume's geometry against the image's size, which a test image need not
    // match; the FAT is what counts.
    const std::string full = "MTOOLS_SKIP_CHECK=1 " + command;
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return -1;
    std::string read;
    char block[4096];
    // Reads to the end of the output before pclose waits, or a command with much to say could
    // block on a full pipe.
    for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;)
        read.append(block, n);
    const int status = pclose(pipe);
    if (output) *output = read;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FatImage::FatImage(const FatImageRecipe& recipe) : recipe_(recipe) {
    // A writable array, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/vellmora-fat-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot make a folder for the image");
    folder_ = name;
    path_ = folder_ / "dos.img";
    Must("truncate -s " + std::to_string(recipe.size_kib) + "K " + Quoted(path_.string()));
    std::string offset;
    if (recipe.at_sector != 0) {
        const char* type = recipe.fat_bits == 32 ? "c" : recipe.fat_bits == 16 ? "6" : "1";
        Must("echo 'start=" + std::to_string(recipe.at_sector) + ", type=" + type +
             "' | sfdisk -q " + Quoted(path_.string()));
        offset = " --offset=" + std::to_string(recipe.at_sector);
    }
    // In 512-byte sectors, while mkfs.fat takes KiB: 4096 KiB with the volume at sector 63 leaves
    // 8129 sectors, passed as 4064. The subtraction is unsigned, so at_sector must lie inside the
    // image.
    const std::uint64_t volume_sectors = std::uint64_t{recipe.size_kib} * 2 - recipe.at_sector;
    Must("mkfs.fat -F " + std::to_string(recipe.fat_bits) + offset + " " + recipe.mkfs_options +
         " " + Quoted(path_.string()) + " " + std::to_string(volume_sectors / 2));
}

FatImage::~FatImage() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string FatImage::Volume() const {
    return Quoted(path_.string() + "@@" + std::to_string(VolumeOffset()));
}

void FatImage::Put(std::string_view dos_path, std::string_view bytes, std::time_t when) const {
    const std::filesystem::path source = folder_ / "put";
    WriteFile(source, bytes);
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, source.c_str(), times, 0);
    // -m carries over the time just set on the source; FAT keeps it in two-second steps, so an odd
    // second does not survive.
    Must("mcopy -o -m -i " + Volume() + " " + Quoted(source.string()) + " " + Mtools(dos_path));
}

void FatImage::MakeFolder(std::string_view dos_path) const {
    Must("mmd -i " + Volume() + " " + Mtools(dos_path));
}

void FatImage::Attrib(std::string_view dos_path, std::string_view change) const {
    // change stays unquoted, so that "+r +h" reaches mattrib as two arguments.
    Must("mattrib -i " + Volume() + " " + std::string(change) + " " + Mtools(dos_path));
}

std::string FatImage::Type(std::string_view dos_path, bool* found) const {
    std::string output;
    const int status =
        Shell("mtype -i " + Volume() + " " + Mtools(dos_path) + " 2>/dev/null", &output);
    // An empty file and a missing one both return ""; only found tells them apart.
    if (found) *found = status == 0;
    return status == 0 ? output : "";
}

std::time_t FatImage::Modified(std::string_view dos_path) const {
    const std::filesystem::path out = folder_ / "out";
    std::filesystem::remove(out);
    Must("mcopy -n -m -i " + Volume() + " " + Mtools(dos_path) + " " + Quoted(out.string()));
    struct stat st {};
    stat(out.c_str(), &st);
    return st.st_mtime;
}

std::string FatImage::Names(std::string_view dos_path) const {
    std::string output;
    Shell("mdir -b -i " + Volume() + " " + Mtools(dos_path) + " 2>/dev/null", &output);
    std::vector<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Must go before the search for the last slash, or ::/GAMES/ would give an empty name
        // instead of GAMES.
        if (line.ends_with('/')) line.pop_back();  // a folder's
        const std::size_t slash = line.rfind('/');
        names.push_back(line.substr(slash == std::string::npos ? 0 : slash + 1));
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

int FatImage::Fsck(std::string* output) const {
    // fsck.fat reads a volume from its start: a partition is checked as a copy of its own.
    std::string volume = path_.string();
    if (recipe_.at_sector != 0) {
        volume = (folder_ / "volume").string();
        Must("dd status=none if=" + Quoted(path_.string()) + " of=" + Quoted(volume) +
             " bs=512 skip=" + std::to_string(recipe_.at_sector));
    }
    return Shell("fsck.fat -n " + Quoted(volume) + " 2>&1", output);
}

std::string FatImage::Bytes() const {
    return ReadFile(path_);
}

}  // namespace vellmora::testing
