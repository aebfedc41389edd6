/*
 * Reads the video buffer back cell by cell into UTF-8 text and writes that to standard output in
 * one flushed piece.
 */
#include "platform/terminal/last_screen.h"

#include <cstdio>

#include "platform/screen.h"
#include "platform/terminal/cp437.h"

namespace vellmora::platform::terminal {

std::string LastScreenText() {
    std::string text;
    const std::uint8_t last = WhereYAbs();
    for (std::uint8_t row = 1; row <= last; ++row) {
        std::string line;
        std::size_t used = 0;
        // The counter has 16 bits because an 8-bit one could never pass 255.
        for (std::uint16_t col = 1; col <= ScreenCols(); ++col) {
            const Cell cell = ReadCell(static_cast<std::uint8_t>(col), row);
            line += Glyph(cell.ch);
            // A glyph can take several bytes, so the cut is kept in bytes, not columns.
            if (cell.ch != ' ' && cell.ch != 0x00) used = line.size();
        }
        line.resize(used);
        if (row < last || !line.empty()) text += line + '\n';
    }
    return text;
}

void PrintLastScreen() {
    const std::string text = LastScreenText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace vellmora::platform::terminal
