/*
 * Builds byte images of the memo and pick key tables from readable entry lists. Lay turns a list
 * into the stored form, and the two table functions supply the entries and the storage size.
 * Entries are laid down in the order listed, so reordering them changes the image even where the
 * bindings stay the same.
 */
#pragma once

// The default tables as their users list them, entry by entry (key bytes, then the command), laid
// out in storage of the table's size.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "keycmd/commands.h"

namespace vellmora::keycmd::testing {

using Entry = std::vector<std::uint8_t>;

// Each entry gets a length byte that counts its keys and command but not itself: {0x1B, mcExit}
// becomes 02 1B mcExit. The zero fill supplies the terminator, a length of 0, and the free space
// after it. The storage must exceed the laid entries by at least one byte, since resize would
// otherwise cut the end off or leave no terminator.
inline std::vector<std::uint8_t> Lay(std::size_t storage, std::initializer_list<Entry> entries) {
    std::vector<std::uint8_t> bytes;
    for (const Entry& entry : entries) {
        bytes.push_back(static_cast<std::uint8_t>(entry.size()));
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    bytes.resize(storage, 0x00);
    return bytes;
}

// clang-format off
inline std::vector<std::uint8_t> DefaultMemoTable() {
    // The entries take 191 bytes: 32 with two key bytes at 4 each and 21 with one at 3 each. The
    // terminator is therefore at index 191, and indices up to 250 are zero.
    return Lay(251, {
        {0x00, 0x00, mcExit},  {0x00, 0x13, mcReformatAll}, {0x00, 0x3B, mcHelp}, {0x00, 0x47, mcLineStart},
        {0x00, 0x48, mcUp}, {0x00, 0x49, mcPageUp}, {0x00, 0x4B, mcLeft},  {0x00, 0x4D, mcRight},
        {0x00, 0x4F, mcLineEnd},  {0x00, 0x50, mcDown}, {0x00, 0x51, mcPageDown}, {0x00, 0x52, mcToggleInsert},
        {0x00, 0x53, mcDeleteChar}, {0x00, 0x73, mcWordLeft}, {0x00, 0x74, mcWordRight}, {0x00, 0x75, mcWindowBottom},
        {0x00, 0x76, mcTextEnd}, {0x00, 0x77, mcWindowTop}, {0x00, 0x84, mcTextTop},
        {0x01, mcWordLeft}, {0x02, mcReformatPara}, {0x03, mcPageDown}, {0x04, mcRight},  {0x05, mcUp}, {0x06, mcWordRight}, {0x07, mcDeleteChar},
        {0x08, mcBackspace}, {0x09, mcTab}, {0x0D, mcNewLine},  {0x10, mcCtrlChar},  {0x12, mcPageUp}, {0x13, mcLeft},  {0x14, mcDeleteWord},
        {0x16, mcToggleInsert}, {0x17, mcScrollUp}, {0x18, mcDown}, {0x19, mcDeleteLine}, {0x1A, mcScrollDown}, {0x1B, mcExit},  {0x7F, mcBackspace},
        {0x0F, 0x09, mcToggleIndent}, {0x0F, 0x17, mcToggleWrap}, {0x11, 0x03, mcTextEnd}, {0x11, 0x04, mcLineEnd},
        {0x11, 0x05, mcWindowTop}, {0x11, 0x0C, mcRestoreLine},  {0x11, 0x12, mcTextTop}, {0x11, 0x13, mcLineStart},
        {0x11, 0x18, mcWindowBottom}, {0x11, 0x19, mcDeleteEol},
        {0x00, 0xEF, mcMouse}, {0x00, 0xEE, mcExit},  {0x00, 0xED, mcHelp},
    });
}

inline std::vector<std::uint8_t> DefaultPickTable() {
    // Here 14 entries of 4 bytes and 10 of 3 make 86, so the terminator is at index 86 and 17 of
    // the 103 bytes are zero.
    return Lay(103, {
        {0x00, 0x48, pkUp},  {0x00, 0x50, pkDown},  {0x00, 0x49, pkPageUp},  {0x00, 0x51, pkPageDown},  {0x00, 0x4B, pkLeft},
        {0x00, 0x4D, pkRight},  {0x00, 0x3B, pkHelp}, {0x00, 0x47, pkHome}, {0x00, 0x4F, pkEnd},
        {0x05, pkUp}, {0x17, pkUp}, {0x18, pkDown}, {0x1A, pkDown}, {0x12, pkPageUp}, {0x03, pkPageDown}, {0x13, pkLeft}, {0x04, pkRight},
        {0x1B, pkExit}, {0x0D, pkSelect},
        {0x11, 0x12, pkHome}, {0x11, 0x03, pkEnd},
        {0x00, 0xEF, pkMouse}, {0x00, 0xEE, pkExit},  {0x00, 0xED, pkHelp},
    });
}

// clang-format on

}  // namespace vellmora::keycmd::testing
