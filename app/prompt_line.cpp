#include "app/prompt_line.h"

#include <cstdint>

#include "memo/settings.h"
#include "memo/status.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/strings.h"

namespace vellmora::app {

void ClearPromptLine() {
    platform::FastFill(platform::ScreenCols(), ' ', 1, 1, memo::Settings.MessageAttr);
}

void ShowPrompt(std::string_view text) {
    ClearPromptLine();
    platform::FastWrite(text, 1, 1, memo::Settings.MessageAttr);
    platform::GotoXYAbs(static_cast<std::uint8_t>(text.size() + 2), 1);
}

namespace {

// The editor runs inside the pick list, which hides the cursor; a prompt that waits shows where
// the answer goes. The shape it had, to be set again once the prompt is answered.
platform::CursorShape ShowCursor() {
    const platform::CursorShape shape = platform::GetCursorShape();
    platform::SetCursorShape(platform::CursorShape::Normal);
    return shape;
}

}  // namespace

bool AskYesNo(std::string_view text) {
    ShowPrompt(text);
    const platform::CursorShape shape = ShowCursor();
    char answer;
    do {
        answer = platform::UpCase(static_cast<char>(platform::ReadKeyWord() & 0xFF));
    } while (answer != 'Y' && answer != 'N');
    platform::SetCursorShape(shape);
    ClearPromptLine();
    return answer == 'Y';
}

void ShowUntilKey(std::string_view text) {
    ShowPrompt(text);
    const platform::CursorShape shape = ShowCursor();
    memo::AwaitKey();
    platform::SetCursorShape(shape);
    ClearPromptLine();
}

}  // namespace vellmora::app
