#pragma once

// The key bindings of a key command table as the manual page lists them, made from the table's
// bytes when the page is built, so that the page names the keys the program reads.

#include <span>
#include <string>
#include <vector>

#include "keycmd/keycmd.h"

namespace vellmora::manual {

// What the manual says a command does. Each row stands for up to two commands that do the same
// here; a row without words names commands the page leaves out on purpose.
struct CommandWords {
    keycmd::CommandCode codes[2];
    const char* words;
};

// The names of a key given by its key bytes, as a user types it: "F2", "Ctrl-E", "Alt-R",
// "left button". A character code that several keys give has a name for each ("Backspace",
// "Ctrl-H"). A sequence's second key stands folded in the table and is named by its letter, as
// the matcher takes the letter in either case or as its control character: "Ctrl-Q R".
// Empty for key bytes that no key gives.
std::vector<std::string> KeyNames(std::span<const std::uint8_t> key_bytes);

// Manual page lines (roff): a tagged paragraph for every row of words, in their order, with the
// keys bound to its commands in table order, and the row's words. A row none of whose commands is
// bound gives nothing; disabled entries are passed over. Throws std::runtime_error for a binding
// whose command has no row or whose keys have no name, so that a key never goes unmentioned.
std::string KeyListing(keycmd::KeyCommandTable table, std::span<const CommandWords> words);

}  // namespace vellmora::manual
