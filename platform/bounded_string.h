#pragma once

// A length-counted string of at most Capacity characters (Capacity <= 255), the string type of the
// whole system. Storing a longer text keeps only its first Capacity characters: a title read into a
// 40-character field is cut there, a concatenation that passes 255 ends at 255. Characters are
// code page 437 bytes held in char.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellmora::platform {

template <std::size_t Capacity>
class BoundedString {
    static_assert(Capacity >= 1 && Capacity <= 255, "a bounded string holds 1 to 255 characters");

  public:
    static constexpr std::size_t capacity = Capacity;

    constexpr BoundedString() = default;
    constexpr BoundedString(std::string_view text) { assign(text); }  // NOLINT: implicit on purpose
    constexpr BoundedString(const char* text) : BoundedString(std::string_view(text)) {}
    // Bounded by what other can hold, so that the optimiser sees the copy stay inside other.
    template <std::size_t Other>
    constexpr BoundedString(const BoundedString<Other>& other)
        : BoundedString(other.view().substr(0, Other)) {}

    constexpr void assign(std::string_view text) {
        length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
        std::copy_n(text.data(), length_, chars_.data());
    }
    constexpr void clear() { length_ = 0; }

    // Appends as much of text as still fits.
    constexpr BoundedString& append(std::string_view text) {
        const std::size_t n = std::min(text.size(), Capacity - length_);
        std::copy_n(text.data(), n, chars_.data() + length_);
        length_ = static_cast<std::uint8_t>(length_ + n);
        return *this;
    }
    constexpr BoundedString& operator+=(std::string_view text) { return append(text); }
    constexpr BoundedString& operator+=(char c) { return append(std::string_view(&c, 1)); }

    // Cuts or pads (with fill) to exactly n characters, n limited to Capacity.
    constexpr void resize(std::size_t n, char fill = ' ') {
        n = std::min(n, Capacity);
        for (std::size_t i = length_; i < n; ++i)
            chars_[i] = fill;
        length_ = static_cast<std::uint8_t>(n);
    }

    constexpr std::size_t size() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    constexpr std::string_view view() const { return {chars_.data(), length_}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT: implicit on purpose

    // 0-based access to the characters that are there.
    constexpr char operator[](std::size_t i) const { return chars_[i]; }
    constexpr char& operator[](std::size_t i) { return chars_[i]; }
    constexpr std::uint8_t byte(std::size_t i) const {
        return static_cast<std::uint8_t>(chars_[i]);
    }
    constexpr const char* data() const { return chars_.data(); }
    constexpr char* data() { return chars_.data(); }

    friend constexpr bool operator==(const BoundedString& a, std::string_view b) {
        return a.view() == b;
    }

  private:
    std::uint8_t length_ = 0;
    std::array<char, Capacity> chars_{};
};

// The default string of the system: 255 characters.
using String = BoundedString<255>;

// Concatenation as the system knows it: the result is a 255-character string, cut where it ends.
inline String operator+(const String& a, std::string_view b) {
    String s = a;
    s += b;
    return s;
}

}  // namespace vellmora::platform
