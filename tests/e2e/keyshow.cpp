// Shows every BIOS key word that the terminal backend delivers, so that the end-to-end tests can
// type keys into a real terminal and read back what the program received. Mouse buttons arrive
// through the key-or-button reader with the cell where they were used; Ctrl-Break arrives as 0000
// (the break check is off; with the argument "break-check" it stays on, so that Ctrl-Break ends the
// program with "^C" and exit code 255). With the argument "log=FILE" every key word is also written
// to FILE, one a line, so that a test can check thousands of them; with "tally=FILE" the keys are
// not shown, and only their number and the CRC-32 of their character codes go to FILE at the end,
// so that a test can check millions at the speed of the input path. Row 2 gives the size of the
// frame before the last one written. F10 ends the program with exit code 0.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/terminal/bring_up.h"
#include "platform/terminal/terminal.h"

namespace {

using namespace vellmora::platform;

terminal::Terminal* tty = nullptr;
bool break_check = false;
std::FILE* key_log = nullptr;
std::FILE* key_tally = nullptr;
std::uint64_t keys_seen = 0;
std::uint32_t character_crc = 0;

// CRC-32 as zip and zlib have it, a byte at a time.
std::uint32_t Crc32(std::uint32_t crc, std::uint8_t byte) {
    crc = ~crc ^ byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return ~crc;
}

void Line(std::uint8_t row, const char* text) {
    FastFill(ScreenCols(), ' ', row, 1, 0x07);
    FastWrite(text, row, 1, 0x07);
}

void ShowKeys() {
    SetBreakCheck(break_check);
    SetCursorShape(CursorShape::Hidden);
    FastWrite("keyshow: every key as its BIOS word; F10 ends", 1, 1, 0x1F);
    if (MousePresent()) {
        SetTextPointer(0x00FF, 0x4F00);  // as the menu has it: the cell's character in 4Fh
        ShowMouse();
        InstallMouseHandler();
    }
    const std::uint8_t first = 3, last = static_cast<std::uint8_t>(ScreenRows() - 1);
    for (unsigned count = 1;; ++count) {
        const KeyWord key = MousePresent() ? ReadKeyOrButton() : ReadKeyWord();
        if (key == kF10) Halt(0);
        if (key_log != nullptr) std::fprintf(key_log, "%04X\n", key);
        ++keys_seen;
        character_crc = Crc32(character_crc, static_cast<std::uint8_t>(key & 0xFF));
        if (key_tally != nullptr) continue;
        char text[80];
        std::snprintf(text, sizeof text, "previous frame %zu bytes", tty->LastFrameBytes());
        Line(2, text);
        if ((key & 0xFF) == 0 && key >= 0xE900 && key <= 0xEF00) {
            std::snprintf(text, sizeof text, "%04u %04X at %u,%u", count, key, ButtonKeyX(),
                          ButtonKeyY());
        } else {
            std::snprintf(text, sizeof text, "%04u %04X", count, key);
        }
        // The rows are used in turn rather than scrolled, so each key changes two rows only.
        Line(static_cast<std::uint8_t>(first + (count - 1) % (last - first + 1)), text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "break-check") break_check = true;
        if (arg.starts_with("log=")) key_log = std::fopen(argv[i] + 4, "w");
        if (arg.starts_with("tally=")) key_tally = std::fopen(argv[i] + 6, "w");
    }
    std::unique_ptr<terminal::Terminal> terminal = terminal::Terminal::Open();
    if (!terminal) {
        std::fputs("keyshow: needs a terminal\n", stderr);
        return 2;
    }
    tty = terminal.get();
    terminal::BringUp(*terminal, terminal::ConfigFor(*terminal));
    const Outcome outcome = Run(ShowKeys);
    terminal->Restore();
    SetBackend(nullptr);
    if (key_log != nullptr) std::fclose(key_log);
    if (key_tally != nullptr) {
        std::fprintf(key_tally, "%llu %08x\n", static_cast<unsigned long long>(keys_seen),
                     static_cast<unsigned>(character_crc));
        std::fclose(key_tally);
    }
    return outcome.exit_code;
}
