// The input decoder against the bytes that tmux, xterm, VTE, rxvt and the Linux console send for
// the keys that the pick list's and the memo editor's default tables bind, and for the editor's
// exit keys.

#include "platform/terminal/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace vellmora::platform::terminal {
namespace {

using Kind = InputEvent::Kind;

std::string Show(const std::vector<InputEvent>& events) {
    std::string text;
    for (const InputEvent& e : events) {
        char item[48];
        if (e.kind == Kind::Key) std::snprintf(item, sizeof item, "%04X ", e.key);
        if (e.kind == Kind::Break) std::snprintf(item, sizeof item, "break ");
        if (e.kind == Kind::Mouse) {
            std::snprintf(item, sizeof item, "mouse%u@%u,%u%s ", e.buttons, e.col, e.row,
                          e.release ? "r" : "");
        }
        text += item;
    }
    return text;
}

std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            text += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Decodes bytes that arrive together, then lets the escape delay pass.
std::vector<InputEvent> Decode(const std::string& bytes) {
    Decoder decoder;
    std::vector<InputEvent> events;
    decoder.Add(bytes, events);
    decoder.Timeout(1000, events);
    return events;
}

std::vector<InputEvent> Keys(std::initializer_list<KeyWord> words) {
    std::vector<InputEvent> events;
    for (KeyWord w : words)
        events.push_back({Kind::Key, w});
    return events;
}

struct KeyCase {
    const char* bytes;
    KeyWord word;
};

void ExpectKeys(std::initializer_list<KeyCase> cases) {
    for (const KeyCase& c : cases) {
        EXPECT_EQ(Show(Decode(c.bytes)), Show(Keys({c.word}))) << "bytes " << Printable(c.bytes);
    }
}

TEST(Decoder, CursorAndEditingKeysInEveryTerminalsForm) {
    ExpectKeys({
        {"\x1b[A", kUp},
        {"\x1bOA", kUp},
        {"\x1b[B", kDown},
        {"\x1bOB", kDown},
        {"\x1b[D", kLeft},
        {"\x1bOD", kLeft},
        {"\x1b[C", kRight},
        {"\x1bOC", kRight},
        {"\x1b[5~", kPgUp},
        {"\x1b[6~", kPgDn},
        {"\x1b[2~", kIns},
        {"\x1b[3~", kDel},
        // Home and End: xterm normal and application mode, tmux and the Linux console, rxvt.
        {"\x1b[H", kHome},
        {"\x1bOH", kHome},
        {"\x1b[1~", kHome},
        {"\x1b[7~", kHome},
        {"\x1b[F", kEnd},
        {"\x1bOF", kEnd},
        {"\x1b[4~", kEnd},
        {"\x1b[8~", kEnd},
    });
}

TEST(Decoder, CtrlWithCursorKeys) {
    ExpectKeys({
        {"\x1b[1;5D", kCtrlLeft},
        {"\x1b[1;5C", kCtrlRight},
        {"\x1b[1;5F", kCtrlEnd},
        {"\x1b[1;5H", kCtrlHome},
        {"\x1b[6;5~", kCtrlPgDn},
        {"\x1b[5;5~", kCtrlPgUp},
        {"\x1b[1;5A", kCtrlUp},
        {"\x1b[1;5B", kCtrlDown},
        // rxvt: Ctrl in the final byte.
        {"\x1bOd", kCtrlLeft},
        {"\x1bOc", kCtrlRight},
        {"\x1b[5^", kCtrlPgUp},
        {"\x1b[6^", kCtrlPgDn},
        {"\x1b[7^", kCtrlHome},
        {"\x1b[8^", kCtrlEnd},
        // Shift alone changes nothing on the PC's grey keys.
        {"\x1b[1;2A", kUp},
        {"\x1b[a", kUp},
    });
}

TEST(Decoder, FunctionKeysWithModifiers) {
    ExpectKeys({
        // F1: xterm and tmux, rxvt and older xterms, the Linux console.
        {"\x1bOP", kF1},
        {"\x1b[11~", kF1},
        {"\x1b[[A", kF1},
        {"\x1bOQ", kF2},
        {"\x1b[12~", kF2},
        {"\x1b[[B", kF2},
        {"\x1bOR", kF3},
        {"\x1bOS", kF4},
        {"\x1b[[E", kF5},
        {"\x1b[15~", kF5},
        {"\x1b[17~", kF6},
        {"\x1b[21~", kF10},
        {"\x1b[23~", kF11},
        {"\x1b[24~", kF12},
        // The editor's exit keys: Ctrl-F2 and Alt-F2 as xterm and tmux, old VTE and rxvt send them.
        {"\x1b[1;5Q", kCtrlF2},
        {"\x1bO5Q", kCtrlF2},
        {"\x1bO1;5Q", kCtrlF2},
        {"\x1b[12^", kCtrlF2},
        {"\x1b[1;3Q", kAltF2},
        {"\x1bO3Q", kAltF2},
        {"\x1b[1;2P", kShiftF1},
        {"\x1b[1;5P", kCtrlF1},
        {"\x1b[1;3P", kAltF1},
        {"\x1b[17;2~", 0x5900},
        {"\x1b[17;5~", 0x6300},
        {"\x1b[17;3~", 0x6D00},
        {"\x1b[24;5~", 0x8A00},
        {"\x1b[1;7Q", kAltF2},
        {"\x1b[1;6Q", kCtrlF2},
    });
}

TEST(Decoder, ControlCharactersAreDosKeysNotSignals) {
    ExpectKeys({
        {"\x01", 0x1E01},
        {"\x03", 0x2E03},
        {"\x0b", 0x250B},
        {"\x0f", 0x180F},
        {"\x11", 0x1011},
        {"\x13", 0x1F13},
        {"\x1a", 0x2C1A},
        {"\x1c", 0x2B1C},
        {"\x19", 0x1519},
        {"\x1f", 0x0C1F},
        {"\x0a", 0x240A},
        {"\x7f", kBackspace},
        {"\x08", kBackspace},
        {"\x1b[127;5u", kCtrlBackspace},
        {"\t", kTab},
        {"\x1b[Z", kShiftTab},
        {"\r", kEnter},
    });
    EXPECT_EQ(Show(Decode(std::string(1, '\0'))), Show(Keys({0x0300})));  // Ctrl-Space, Ctrl-@
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == 'H' || letter == 'I' || letter == 'M') continue;  // Backspace, Tab, Enter
        EXPECT_EQ(Show(Decode(std::string(1, static_cast<char>(letter & 0x1F)))),
                  Show(Keys({CtrlKey(letter)})))
            << "Ctrl-" << letter;
    }
}

TEST(Decoder, TextAltAndEsc) {
    ExpectKeys({
        {"a", 0x1E61},
        {"Y", 0x1559},
        {" ", 0x3920},
        {"\xc3\xa9", 0x0082},  // e acute
        {"\xc2\xbd", 0x00AB},
        {"\xe2\x96\x91", 0x00B0},  // one half, shade
        {"\x1br", 0x1300},
        {"\x1bR", 0x1300},
        {"\x1bx", 0x2D00},
        {"\x1b"
         "1",
         0x7800},
        {"\x1b-", 0x8200},
        {"\x1b\x0b", 0x2500},  // Alt-Ctrl-K
        {"\x1b", kEsc},
        {"\x1b[", 0x1A00},  // lone ESC [
        {"\x1b[27;5;107~", 0x250B},
        {"\x1b[107;5u", 0x250B},
        {"\x1b[113;3u", 0x1000},
        // Reports that name the key: Ctrl with it as the PC keyboard has it.
        {"\x1b[54;5u", 0x071E},
        {"\x1b[45;5u", 0x0C1F},
        {"\x1b[32;5u", 0x3920},
        {"\x1b[104;5u", 0x2308},
        {"\x1b[61;3u", 0x8300},
        {"\x1b[47;3u", 0x3500},
    });
}

TEST(Decoder, EscWaitsForTheDelayAndOnlyThen) {
    Decoder decoder(30);
    std::vector<InputEvent> events;
    decoder.Add("\x1b", events);
    decoder.Timeout(29, events);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(decoder.Pending());
    decoder.Timeout(30, events);
    EXPECT_EQ(Show(events), Show(Keys({kEsc})));
    EXPECT_FALSE(decoder.Pending());

    // Esc pressed twice, then a key after the delay.
    events.clear();
    decoder.Add("\x1b\x1b", events);
    decoder.Timeout(30, events);
    decoder.Add("q", events);
    EXPECT_EQ(Show(events), Show(Keys({kEsc, kEsc, 0x1071})));

    // A sequence split across reads is one key when its rest comes within the delay.
    events.clear();
    decoder.Add("\x1b[1;", events);
    decoder.Timeout(10, events);
    decoder.Add("5D", events);
    EXPECT_EQ(Show(events), Show(Keys({kCtrlLeft})));
}

TEST(Decoder, EscDelayComesFromTheEnvironment) {
    struct Case {
        const char* value;
        int delay;
    } cases[] = {{nullptr, kDefaultEscDelayMs},
                 {"100", 100},
                 {"0", 0},
                 {"x", kDefaultEscDelayMs},
                 {"-5", kDefaultEscDelayMs},
                 {"99999", kDefaultEscDelayMs}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("ESCDELAY", c.value, 1);
        else
            unsetenv("ESCDELAY");
        EXPECT_EQ(EscDelayFromEnvironment(), c.delay) << (c.value ? c.value : "unset");
    }
    unsetenv("ESCDELAY");
}

TEST(Decoder, UnknownSequencesRepliesAndStringsLeakNoKeys) {
    const std::string overlong = "\x1b[" + std::string(100, '1') + "~";
    struct Case {
        std::string bytes;
    } cases[] = {
        {"\x1b[99~"},
        {"\x1b[?1;2c"},
        {"\x1b[>41;327;0c"},
        {"\x1b[12;40R"},
        {"\x1b[?1006;1$y"},
        {"\x1b]11;rgb:0000/0000/0000\x07"},
        {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
        {"\x1b[1;5E"},
        {"\x1b[I"},
        {"\x1b[O"},
        {overlong},
        {"\x1b[<66;10;5M"},
        {"\x1b[201~"},
        {"\xe2\x82\xac"},
        {"\xff\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(Decode(c.bytes + "z")), Show(Keys({0x2C7A}))) << Printable(c.bytes);
    }
}

TEST(Decoder, PasteArrivesAsTypedText) {
    EXPECT_EQ(
        Show(Decode("\x1b[200~ab\r\nc\nd\te\x1b[A\x1b[201~f")),
        Show(Keys({0x1E61, 0x3062, kEnter, 0x2E63, kEnter, 0x2064, kTab, 0x1265, 0x1E41, 0x2166})));
}

TEST(Decoder, PauseIsCtrlBreak) {
    EXPECT_EQ(Show(Decode("\x1b[57362u")), "break ");
}

TEST(Decoder, MouseReportsBuildTheButtonState) {
    // Left and right pressed together, released in the other order, then a drag with the middle.
    EXPECT_EQ(Show(Decode("\x1b[<0;10;5M\x1b[<2;11;5M\x1b[<0;11;5m\x1b[<2;11;5m"
                          "\x1b[<1;3;4M\x1b[<33;4;4M\x1b[<1;4;4m")),
              "mouse1@10,5 mouse3@11,5 mouse2@11,5r mouse0@11,5r "
              "mouse4@3,4 mouse4@4,4 mouse0@4,4r ");
    // X10 reports, for terminals without SGR: the release names no button.
    EXPECT_EQ(Show(Decode("\x1b[M\x20\x2a\x25\x1b[M\x23\x2a\x25")), "mouse1@10,5 mouse0@10,5r ");
    // Cells beyond 255 are cut to 255.
    EXPECT_EQ(Show(Decode("\x1b[<0;300;2M")), "mouse1@255,2 ");
}

// A step of the wheel is three Up or Down keys (BIOS 4800h, 5000h), whatever the mouse holds; the
// buttons held stay held.
TEST(Decoder, TheWheelIsUpAndDown) {
    EXPECT_EQ(Show(Decode("\x1b[<64;10;5M\x1b[<65;10;5M")), "4800 4800 4800 5000 5000 5000 ");
    EXPECT_EQ(Show(Decode("\x1b[M\x60\x2a\x25")), "4800 4800 4800 ");
    EXPECT_EQ(Show(Decode("\x1b[<0;10;5M\x1b[<65;10;5M\x1b[<0;10;5m")),
              "mouse1@10,5 5000 5000 5000 mouse0@10,5r ");
}

}  // namespace
}  // namespace vellmora::platform::terminal
