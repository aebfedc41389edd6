#include "app/editor_files.h"

#include <string_view>

#include "app/fatal_error.h"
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

void EndOnFailure(MemoFileStatus status, const ConfigFileName& name) {
    for (const FailureText& f : kFailureTexts) {
        if (f.status == status) FatalError(platform::String(f.before) + name + f.after);
    }
}

}  // namespace

void LoadConfigFile(std::uint8_t* buffer, std::uint16_t buffer_size, const ConfigFileName& name) {
    std::int32_t file_size = 0;
    EndOnFailure(memo::ReadMemoFile(buffer, buffer_size, name, file_size), name);
}

void SaveConfigFile(memo::MemoRecord& memo, const ConfigFileName& name) {
    EndOnFailure(memo::SaveMemoFile(memo, name), name);
}

}  // namespace vellmora::app
