/*
 * Holds the shared settings and passes editing errors to the hook.
 */
#include "memo/settings.h"

namespace vellmora::memo {

MemoSettings Settings;

void ReportMemoError(const MemoRecord& m, std::uint16_t code) {
    if (Settings.MemoErrorHook) Settings.MemoErrorHook(m, code);
}

}  // namespace vellmora::memo
