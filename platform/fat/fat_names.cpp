#include "platform/fat/fat_names.h"

#include "platform/strings.h"

namespace vellmora::platform::fat {
namespace {

constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]| .";
constexpr std::uint8_t kDeletedMark = 0xE5, kE5StandIn = 0x05;

bool Allowed(char c) {
    return static_cast<std::uint8_t>(c) >= 0x20 && kForbidden.find(c) == std::string_view::npos;
}

// Up to size characters of part into field, folded; false when one may not stand in a name.
bool Fill(std::string_view part, std::uint8_t* field, std::size_t size) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (!Allowed(part[i])) return false;
        if (i < size) field[i] = static_cast<std::uint8_t>(UpCase(part[i]));
    }
    return true;
}

}  // namespace

std::optional<ShortName> ToShortName(std::string_view component) {
    ShortName name;
    name.fill(' ');
    const std::size_t dot = component.find('.');
    const std::string_view base = component.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
    if (base.empty() || (dot != std::string_view::npos && extension.empty())) return std::nullopt;
    if (!Fill(base, name.data(), 8) || !Fill(extension, name.data() + 8, 3)) return std::nullopt;
    // A name beginning with E5h, which marks a deleted entry, is written with 05h there.
    if (name[0] == kDeletedMark) name[0] = kE5StandIn;
    return name;
}

std::string ShownName(const ShortName& name) {
    std::string shown;
    for (std::size_t i = 0; i < 8 && name[i] != ' '; ++i)
        shown += static_cast<char>(i == 0 && name[i] == kE5StandIn ? kDeletedMark : name[i]);
    if (name[8] == ' ') return shown;
    shown += '.';
    for (std::size_t i = 8; i < 11 && name[i] != ' '; ++i)
        shown += static_cast<char>(name[i]);
    return shown;
}

}  // namespace vellmora::platform::fat
