#pragma once

// Key command tables turn keystrokes into commands for the pick list and the memo editor.
//
// A table is a byte area of entries laid end to end and ended by a 00h byte; every byte after the
// terminator is 00h. An entry is its length L (2 to 5: the key bytes and the command byte), L - 1
// key bytes, and the command byte (00h for a disabled entry). A character key is one key byte, its
// code; an extended key is two, 00h and its scan code, so a run of key bytes splits into keys one
// way only. Every character key after the first of a sequence is stored folded (FoldSequenceKey).
// No entry's key bytes begin with another entry's.

#include <cstdint>
#include <span>

#include "keycmd/commands.h"
#include "platform/keyboard.h"

namespace vellmora::keycmd {

using platform::KeyReader;
using platform::KeyWord;

// A table as the matcher reads it: the table's whole storage.
using KeyCommandTable = std::span<const std::uint8_t>;

// The matcher's answer for the keys read so far.
enum class MatchResult : std::uint8_t {
    NoMatch = 0,   // no entry can match any more
    MoreKeys = 1,  // the keys begin a longer entry
    Matched = 2,   // the keys are an entry
};

// The second key of a sequence may be typed as a letter in either case or as the control letter:
// "a" to "z" become "A" to "Z", then 41h to 5Fh become the control codes 01h to 1Fh.
std::uint8_t FoldSequenceKey(std::uint8_t c);

// Compares the first count key bytes with the entries in table order; the first entry that agrees
// over the shorter of the two lengths decides. On Matched, command is the entry's command byte;
// entry_start is the start of the entry that decided.
MatchResult MatchKeySequence(KeyCommandTable table, const std::uint8_t* keys, std::uint16_t count,
                             CommandCode& command, std::uint16_t& entry_start);

// Reads keys through reader until they form an entry of the table or can no longer become one, and
// returns the entry's command, or 0; a single unbound character key of 20h or more other than 7Fh
// gives 1. key holds the last key read, unfolded.
CommandCode GetKeyCommand(KeyCommandTable table, KeyReader reader, KeyWord& key);

// Binds key1 (and key2 when key_count is 2) to command: an existing entry of these keys is rebound
// in place (and disabled to FFh key bytes when command is 0, unless those would agree with another
// entry: then it keeps its keys, bound to no command); otherwise the entry takes the first
// slot of its size whose command is 0, or goes at the end, where its terminator may lie at
// max_index at the latest. Refused (false, table unchanged) for a key count other than 1 or 2, for
// keys that begin an entry or that an entry begins, and when the table is full. key2 is stored as
// given: a caller binding Ctrl-K S passes Ctrl-S.
bool AddKeyCommand(std::span<std::uint8_t> table, std::uint16_t max_index, CommandCode command,
                   std::uint8_t key_count, KeyWord key1, KeyWord key2);

// AddKeyCommand on MemoKeyTable, up to its last index 250.
bool AddMemoCommand(CommandCode command, std::uint8_t key_count, KeyWord key1, KeyWord key2);

}  // namespace vellmora::keycmd
