// The terminal's input path without a terminal: bytes through the decoder into the backlog, and
// from there into the machine as the terminal hands them over while the program polls and waits.

#include "platform/terminal/backlog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/screen.h"

namespace vellmora::platform::terminal {
namespace {

// The machine with everything typed already in the backlog; a program that waits for more has
// read it all, and its wait fails the test.
class Typed final : public Backend {
  public:
    Typed() {
        PowerOn({.mouse_present = true});
        SetBackend(this);
        InstallMouseHandler();
        ShowMouse();
    }
    explicit Typed(std::string_view bytes) : Typed() { Type(bytes); }
    ~Typed() override { SetBackend(nullptr); }
    Typed(const Typed&) = delete;
    Typed& operator=(const Typed&) = delete;

    void Type(std::string_view bytes) {
        std::vector<InputEvent> events;
        decoder_.Add(bytes, events);
        decoder_.Timeout(kDefaultEscDelayMs, events);
        backlog_.Add(events);
    }

    void Idle() override {
        if (!backlog_.Deliver(Backlog::Releases::Deliver))
            throw std::runtime_error("the program waits, but everything typed was delivered");
    }
    void Poll() override { backlog_.Deliver(Backlog::Releases::Hold); }

  private:
    Decoder decoder_;
    Backlog backlog_;
};

// Reads through the key-or-button reader, as the pick list and the editor do, up to F10.
std::vector<KeyWord> ReadUpToF10() {
    std::vector<KeyWord> keys;
    for (KeyWord key = ReadKeyOrButton(); key != kF10; key = ReadKeyOrButton())
        keys.push_back(key);
    return keys;
}

std::vector<KeyWord> Typing(std::string_view text) {
    std::vector<KeyWord> keys;
    for (const char c : text)
        keys.push_back(CharKey(static_cast<std::uint8_t>(c)));
    return keys;
}

TEST(Backlog, APasteArrivesWholeAndInOrderWithTheMouseOn) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "abcdefghijklmnopqrstuvwxyz0123456789"[i * 7 % 36];
    Typed typed("\x1b[200~" + text + "\x1b[201~" + "\x1b[<0;3;4M\x1b[<0;3;4m" + "z\x1b[21~");
    std::vector<KeyWord> expected = Typing(text);
    expected.push_back(0xEF00);
    expected.push_back(CharKey('z'));
    const std::vector<KeyWord> keys = ReadUpToF10();
    ASSERT_EQ(keys.size(), expected.size());
    EXPECT_EQ(keys, expected);
}

TEST(Backlog, KeysAndButtonsKeepTheirOrder) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<KeyWord> keys;
    } cases[] = {
        {"a click between keys",
         "a\x1b[<0;3;4M\x1b[<0;3;4mb",
         {CharKey('a'), 0xEF00, CharKey('b')}},
        {"left and right pressed together in one read",
         "\x1b[<0;10;5M\x1b[<2;11;5M\x1b[<0;11;5m\x1b[<2;11;5m",
         {0xED00}},
        {"a key while a button is held",
         "\x1b[<2;3;4Mq\x1b[<2;3;4mr",
         {CharKey('q'), 0xEE00, CharKey('r')}},
        {"twenty keys behind a click", "\x1b[<0;3;4M\x1b[<0;3;4m" + std::string(20, 'k'),
         [] {
             std::vector<KeyWord> keys{0xEF00};
             keys.insert(keys.end(), 20, CharKey('k'));
             return keys;
         }()},
    };
    for (const Case& c : cases) {
        Typed typed(c.bytes + "\x1b[21~");
        EXPECT_EQ(ReadUpToF10(), c.keys) << c.name;
    }
}

// The keys typed before a Ctrl-Break are not read after it: those in the BIOS queue and those
// still waiting behind it.
TEST(Backlog, CtrlBreakEmptiesTheTypeAhead) {
    Typed typed;
    SetBreakCheck(false);
    typed.Type(std::string(20, 'k'));
    ASSERT_TRUE(KeyPressed());  // 15 keys in the queue, 5 behind it
    typed.Type(
        "\x1b[57362u"
        "z\x1b[21~");
    EXPECT_EQ(ReadUpToF10(), (std::vector<KeyWord>{kCtrlBreak, CharKey('z')}));
}

}  // namespace
}  // namespace vellmora::platform::terminal
