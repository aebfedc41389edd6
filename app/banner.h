#pragma once

// The banner (the product's name in line-drawing characters with a credit text) and the exit
// screen that the farewell and the missing-catalogue message are written on.

#include <string_view>

namespace vellmora::app {

// How the program names itself in its messages.
inline constexpr std::string_view kProgramName = "Vellmora v1.1";

// Writes the five-row banner from the cursor's row downward; the cursor ends in column 1 of the
// row below it.
void WriteBanner();

// TextAttr 03h, the window cleared, the banner, an empty line: the cursor ends in row 7, column 1.
void ShowExitScreen();

}  // namespace vellmora::app
