#include "app/editor_files.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/failure_report.h"
#include "app/fatal_error.h"
#include "app/prompt_line.h"
#include "memo/files.h"
#include "platform/file_failure.h"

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

// A failure of the save's own steps around the files (the drive's lock, the image's commit), noted
// as the drive notes its own and kept for the end of the run.
void KeepSaveFailure(const ConfigFileName& first, std::string step, std::string reason,
                     platform::DosError error) {
    platform::NoteFileFailure({.file = std::string(first),
                               .step = std::move(step),
                               .reason = std::move(reason),
                               .error = error});
    KeepLastFailure();
}

}  // namespace

void LoadConfigFile(std::uint8_t* buffer, std::uint16_t buffer_size, const ConfigFileName& name) {
    std::int32_t file_size = 0;
    platform::ForgetFileFailure();
    const MemoFileStatus status = memo::ReadMemoFile(buffer, buffer_size, name, file_size);
    // A file that is there but cannot be opened for reading and writing (no write bit, a
    // read-only mount) shows as an empty half, as a missing one does; the user is told why at
    // the end.
    const std::optional<platform::FileFailure>& opened = platform::LastFileFailure();
    if (status == MemoFileStatus::CannotOpen && opened && opened->error != platform::kFileNotFound)
        KeepLastFailure();
    const platform::String failure = FailureMessage(status, name);
    if (!failure.empty()) {
        KeepLastFailure();
        FatalError(failure);
    }
}

platform::String TakeDriveForSaving(platform::DriveLock& lock, const ConfigFileName& first) {
    bool waited = false;
    const std::string failure = lock.Take(platform::kDrivePatience, [&waited] {
        waited = true;
        ShowPrompt("Waiting for another Vellmora to finish with this drive...");
    });
    if (failure.empty()) return {};
    KeepSaveFailure(first, "taking the drive for the save", failure, platform::kAccessDenied);
    // Only a wait that ran out is another run's doing; a lock refused at once (its file made a
    // link) is the drive's.
    return waited ? "The drive is in use by another Vellmora; nothing was saved"
                  : "The drive cannot be locked; nothing was saved";
}

platform::String CommitSavedFiles(platform::DriveLock& lock, const ConfigFileName& first) {
    const std::string failure = lock.CommitWrites();
    if (failure.empty()) return {};
    KeepSaveFailure(first, "committing the saved files to the image", failure, platform::kDiskFull);
    return FailureMessage(MemoFileStatus::WriteFailed, first);
}

platform::String SaveConfigFile(memo::MemoRecord& memo, const ConfigFileName& name) {
    platform::ForgetFileFailure();
    const platform::String failure = FailureMessage(memo::SaveMemoFile(memo, name), name);
    if (!failure.empty()) KeepLastFailure();
    return failure;
}

}  // namespace vellmora::app
