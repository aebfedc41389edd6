#pragma once

// A DOS drive for one test: a fresh temporary folder that is both VELLMORA_DRIVE and the current
// directory while the object lives. Everything is put back and removed at the end.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellmora::testing {

// A host file's bytes, whole; empty when there is no such file.
std::string ReadFile(const std::filesystem::path& path);
// Writes bytes to a host file, creating its folders, in place of what it held.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// The names in a folder, sorted, blank-separated.
std::string Listing(const std::filesystem::path& folder);

class TempDrive {
  public:
    TempDrive();
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path Path(std::string_view relative) const { return root_ / relative; }

    // Writes bytes to a file (creating its folders); reads a file whole.
    void Write(std::string_view relative, std::string_view bytes) const;
    std::string Read(std::string_view relative) const;
    bool Exists(std::string_view relative) const;
    void MakeFolder(std::string_view relative) const;
    // Takes the owner's write bit away: the DOS read-only attribute.
    void MakeReadOnly(std::string_view relative) const;
    void SetModified(std::string_view relative, std::time_t when) const;
    std::time_t Modified(std::string_view relative) const;
    // The names in the drive's root folder, sorted, blank-separated.
    std::string Listing() const;

  private:
    std::filesystem::path root_;
    std::filesystem::path previous_directory_;
    std::string previous_drive_;
    bool had_drive_ = false;
};

// A moment of local time, in the host's time zone with its summer time as on that day, as the
// times SetModified takes and Modified gives.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

// How many descriptors the process holds: one more than before an operation is one it left open.
int OpenDescriptors();

}  // namespace vellmora::testing
