#include <cassert>
#include <optional>
#include <utility>

#include "platform/dosfile.h"
#include "platform/file_failure.h"

namespace vellmora::platform {

ReplaceTogether* ReplaceTogether::active_ = nullptr;

ReplaceTogether::ReplaceTogether() {
    assert(active_ == nullptr);
    active_ = this;
}

// The held replacements that are not in place remove their temporary files.
ReplaceTogether::~ReplaceTogether() {
    active_ = nullptr;
}

bool ReplaceTogether::Hold(std::unique_ptr<Replacement>& replacement) {
    if (active_ == nullptr) return false;
    active_->held_.push_back(std::move(replacement));
    return true;
}

void ReplaceTogether::Placed() {
    if (active_ != nullptr) active_->held_.push_back(nullptr);
}

DosError ReplaceTogether::Commit() {
    active_ = nullptr;
    in_place_.assign(held_.size(), false);
    // The last one needs nothing kept: when it fails, it is not in place.
    for (std::size_t i = 0; i + 1 < held_.size(); ++i) {
        if (!held_[i]) continue;
        if (const DosError error = held_[i]->KeepOld()) {
            held_.clear();
            return error;
        }
    }
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (!held_[i]) {
            in_place_[i] = true;
            continue;
        }
        if (const DosError error = held_[i]->PutInPlace()) {
            // The failure being reported is this one, not a put-back's.
            std::optional<FileFailure> failure = LastFileFailure();
            while (i-- > 0)
                in_place_[i] = held_[i] && held_[i]->PutBack() != 0;
            if (failure) NoteFileFailure(std::move(*failure));
            held_.clear();  // what is not in place goes now, not only with the object
            return error;
        }
        in_place_[i] = true;
    }
    held_.clear();
    return 0;
}

bool ReplaceTogether::InPlace(std::size_t index) const {
    return index < in_place_.size() && in_place_[index];
}

}  // namespace vellmora::platform
