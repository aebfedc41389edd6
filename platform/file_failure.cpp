/*
 * Holds one optional failure in a function-local static, made at first use, so readers get a
 * reference that the next note or forget changes.
 */
#include "platform/file_failure.h"

#include <utility>

namespace vellmora::platform {
namespace {

std::optional<FileFailure>& Last() {
    static std::optional<FileFailure> last;
    return last;
}

}  // namespace

const std::optional<FileFailure>& LastFileFailure() {
    return Last();
}

void ForgetFileFailure() {
    Last().reset();
}

void NoteFileFailure(FileFailure failure) {
    Last() = std::move(failure);
}

}  // namespace vellmora::platform
