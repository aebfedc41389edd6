#pragma once

// Private to the DOS file layer: names as a FAT folder entry holds them, eight characters and
// three, blank-padded, in capitals of the code page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellmora::platform::fat {

using ShortName = std::array<std::uint8_t, 11>;

// One component of a DOS name as DOS opens or creates it: folded to capitals with the code page's
// table (84h becomes 8Eh), a longer name or extension cut to 8 and 3; nothing for a name that no
// entry can hold (an empty name or extension part, a second dot, a blank, a control code or one
// of " * + , / : ; < = > ? [ \ ] |), which DOS answers with error 3.
std::optional<ShortName> ToShortName(std::string_view component);

// The name as DOS shows it: "GAMES", "AUTOEXEC.BAT".
std::string ShownName(const ShortName& name);

}  // namespace vellmora::platform::fat
