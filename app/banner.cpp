#include "app/banner.h"

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace vellmora::app {
namespace {

// The product's name in code page 437 line-drawing characters:
//
//    ·─══─·                ·─══─·
//     ║  ║ ╔═══ ║    ║    ╔╗╔╗ ╔══╗ ╔══╗ ╔══╗ ·
//     ╚╗╔╝ ╠══  ║    ║    ║╚╝║ ║  ║ ╠═╦╝ ╠══╣
//    · ╚╝  ╚═══ ╚═══ ╚═══ ║  ║ ╚══╝ ║ ╚═ ║  ║  ·
//           ─══─            Drevask Enterprises.
constexpr std::string_view kTopPiece = "\xFA\xC4\xCD\xCD\xC4\xFA";
constexpr std::string_view kLogoRow2 =
    "\xBA  \xBA \xC9\xCD\xCD\xCD \xBA    \xBA    \xC9\xBB\xC9\xBB \xC9\xCD\xCD\xBB "
    "\xC9\xCD\xCD\xBB "
    "\xC9\xCD\xCD\xBB \xFA";
constexpr std::string_view kLogoRow3 =
    "\xC8\xBB\xC9\xBC \xCC\xCD\xCD  \xBA    \xBA    \xBA\xC8\xBC\xBA \xBA  \xBA \xCC\xCD\xCB\xBC "
    "\xCC\xCD\xCD\xB9 ";
constexpr std::string_view kLogoRow4 =
    "\xFA \xC8\xBC  \xC8\xCD\xCD\xCD \xC8\xCD\xCD\xCD \xC8\xCD\xCD\xCD \xBA  \xBA \xC8\xCD\xCD\xBC "
    "\xBA \xC8\xCD \xBA  \xBA  \xFA";
constexpr std::string_view kLastPiece = "\xC4\xCD\xCD\xC4            Drevask Enterprises.";

static_assert(kTopPiece.size() == 6 && kLogoRow2.size() == 41 && kLogoRow3.size() == 40 &&
              kLogoRow4.size() == 43 && kLastPiece.size() == 36);

// Each piece starts at a column of the cursor's current row; a column outside the text window is
// not reached, and the piece is then written from where the cursor stands.
void WriteAt(std::uint8_t column, std::string_view piece) {
    platform::GotoXY(column, platform::WhereY());
    platform::Write(piece);
}

}  // namespace

void WriteBanner() {
    // The banner is centred for 80 columns and up; the column base wraps as an 8-bit value.
    const auto c = static_cast<std::uint8_t>(platform::ScreenCols() / 2 - 20);
    WriteAt(static_cast<std::uint8_t>(c - 1), kTopPiece);
    WriteAt(static_cast<std::uint8_t>(c + 21), kTopPiece);
    platform::WriteLn();
    WriteAt(c, kLogoRow2);
    platform::WriteLn();
    WriteAt(c, kLogoRow3);
    platform::WriteLn();
    WriteAt(static_cast<std::uint8_t>(c - 1), kLogoRow4);
    platform::WriteLn();
    WriteAt(static_cast<std::uint8_t>(c + 6), kLastPiece);
    platform::WriteLn();
}

void ShowExitScreen() {
    platform::SetTextAttr(0x03);
    platform::ClearWindow();
    WriteBanner();
    platform::WriteLn();
}

}  // namespace vellmora::app
