// Arbitrary restart values given to the reader of shell lines: every command stands inside the
// value, and a value that takes the argument behind it reads the same with the argument there,
// the argument one more word of its last command, as the restart adds it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/shell_line.h"

namespace {

using namespace vellmora::platform;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "shell line: %s\n", what);
    std::abort();
}

bool Reads(const ShellLine& line) {
    return line.open.empty() && line.unexpected.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const ShellLine line = ReadShellLine(value);
    for (const SimpleCommand& command : line.commands)
        Require(command.begin <= command.end && command.end <= value.size(),
                "a command stands outside the value");
    if (!Reads(line) || line.ends_in != LineEnd::Word || line.commands.empty()) return 0;
    const ShellLine with = ReadShellLine(value + " \"$@\"");
    Require(Reads(with) && with.ends_in == LineEnd::Word, "the argument added spoils the value");
    Require(with.commands.size() == line.commands.size(), "the argument made a command of its own");
    Require(with.commands.back().words.size() == line.commands.back().words.size() + 1,
            "the argument is no word of the last command");
    return 0;
}
