/*
 * Moves the editor's two files between disk and memo, turning the status of each read or write
 * into a message that names the file. An empty message means success in both directions, so
 * callers test the text and not a status. Loading ends the program on a message, while saving
 * hands it back. Saving relies on the caller to take the drive first, since SaveConfigFile does no
 * locking itself.
 */
#include "app/editor_files.h"

#include <string>
#include <string_view>

#include "app/fatal_error.h"
#include "app/prompt_line.h"
#include "memo/files.h"

namespace vellmora::app {
namespace {

using memo::MemoFileStatus;

// The message of each failure: the file's name between the two parts.
struct FailureText {
    MemoFileStatus status;
    std::string_view before, after;
};

constexpr FailureText kFailureTexts[] = {
    {MemoFileStatus::BadPath, "", " is an invalid pathname"},
    {MemoFileStatus::ReadFailed, "Error reading ", ""},
    {MemoFileStatus::TooLarge, "", " is too large to edit"},
    {MemoFileStatus::CreateFailed, "Error creating ", ""},
    {MemoFileStatus::WriteFailed, "Error writing to ", ""},
    {MemoFileStatus::CloseFailed, "Error closing ", ""},
};

// Empty for a status that is no failure.
platform::String FailureMessage(MemoFileStatus status, const ConfigFileName& name) {
    for (const FailureText& f : kFailureTexts) {
        // For ReadFailed and the name SETUP.BAT this gives "Error reading SETUP.BAT"; BadPath has
        // an empty first part, so the name leads.
        if (f.status == status) return platform::String(f.before) + name + f.after;
    }
    // A failure status without a row in the table would end here and pass for success.
    return {};
}

}  // namespace

void LoadConfigFile(std::uint8_t* buffer, std::uint16_t buffer_size, const ConfigFileName& name) {
    std::int32_t file_size = 0;
    const platform::String failure =
        FailureMessage(memo::ReadMemoFile(buffer, buffer_size, name, file_size), name);
    if (!failure.empty()) FatalError(failure);
}

platform::String TakeDriveForSaving(platform::DriveLock& lock) {
    const std::string failure = lock.Take(platform::kDrivePatience, [] {
        ShowPrompt("Waiting for another Vellmora to finish with this drive...");
    });
    return failure.empty() ? "" : "The drive is in use by another Vellmora; nothing was saved";
}

platform::String SaveConfigFile(memo::MemoRecord& memo, const ConfigFileName& name) {
    return FailureMessage(memo::SaveMemoFile(memo, name), name);
}

}  // namespace vellmora::app
