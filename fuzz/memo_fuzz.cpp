// The memo editor on arbitrary texts, buffer sizes and settings, two ways: the buffer operations
// called directly, and whole edit calls driven by a command string and scripted keys, run turn by
// turn as EditMemo runs them, with or without the configuration file editor's exit commands. After
// every operation and every command the text's invariant and the edit call's must hold, and while
// the text counts as unchanged its bytes must be those it started with. Reformatting may move
// words between lines and drop blanks, nothing else: the text's other characters must stay as they
// were, in their order.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/editor.h"
#include "keycmd/commands.h"
#include "keycmd/tables.h"
#include "memo/check.h"
#include "memo/edit_call.h"
#include "memo/edit_state.h"
#include "memo/lines.h"
#include "memo/record.h"
#include "memo/settings.h"
#include "memo/status.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/mouse.h"

namespace {

using namespace vellmora;
using namespace vellmora::memo;

void Fail(const char* after, const std::string& fault) {
    std::fprintf(stderr, "after %s: %s\n", after, fault.c_str());
    std::abort();
}

void Check(const MemoRecord& m, const char* after) {
    if (const std::string fault = CheckMemoText(m); !fault.empty()) Fail(after, fault);
}

// A text as files give it: lone LF bytes were widened by the loader, so none is left.
std::vector<std::uint8_t> Buffer(FuzzedDataProvider& in, std::uint16_t buf_size) {
    std::vector<std::uint8_t> buffer(buf_size, 'x');
    const std::string text = in.ConsumeRandomLengthString(buf_size);
    std::copy(text.begin(), text.end(), buffer.begin());
    for (std::size_t i = 0; i < buffer.size(); ++i)
        if (buffer[i] == kLF && (i == 0 || buffer[i - 1] != kCR)) buffer[i] = ' ';
    return buffer;
}

void BufferOperations(FuzzedDataProvider& in) {
    const auto buf_size = in.ConsumeIntegralInRange<std::uint16_t>(3, 2048);
    const auto max_lines = in.ConsumeIntegral<std::int16_t>();
    std::vector<std::uint8_t> buffer = Buffer(in, buf_size);
    MemoRecord m;
    InitMemo(m, {.WinLeft = 1,
                 .WinTop = 2,
                 .WinRight = 80,
                 .WinBottom = 13,
                 .NormalAttr = 0x1B,
                 .CtrlAttr = 0x1C,
                 .InsertMode = true,
                 .IndentMode = true,
                 .TabSize = 4,
                 .MaxLines = max_lines,
                 .BufSize = buf_size,
                 .Buffer = buffer.data()});
    Check(m, "InitMemo");
    EditState edit(m);

    while (in.remaining_bytes() > 0) {
        const auto line = in.ConsumeIntegralInRange<std::int16_t>(1, m.LineCount);
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0: {
                const std::uint16_t length = LineLength(m, line);
                if (length >= 255) break;
                const auto col = in.ConsumeIntegralInRange<std::uint8_t>(
                    1, static_cast<std::uint8_t>(length + 1));
                InsertLineBreak(edit, line, col);
                Check(m, "InsertLineBreak");
                break;
            }
            case 1:
                DeleteLine(edit, line);
                Check(m, "DeleteLine");
                break;
            case 2:
                JoinLine(edit, line);
                Check(m, "JoinLine");
                break;
            default: {
                platform::String s;
                GetMemoLine(m, line, s);
                if (s.size() != std::min<std::size_t>(LineLength(m, line), 255)) std::abort();
                Check(m, "GetMemoLine");
                break;
            }
        }
    }
}

// Keys worth pressing in the editor: every key of its default table, characters, blanks.
const std::vector<platform::KeyWord>& EditorKeys() {
    using namespace platform;
    static const std::vector<KeyWord> keys = [] {
        std::vector<KeyWord> k = {kEnter,       kEsc,         kBackspace,   kCtrlBackspace,
                                  kTab,         kF1,          kHome,        kUp,
                                  kPgUp,        kLeft,        kRight,       kEnd,
                                  kDown,        kPgDn,        kIns,         kDel,
                                  kCtrlLeft,    kCtrlRight,   kCtrlEnd,     kCtrlPgDn,
                                  kCtrlHome,    kCtrlPgUp,    AltKey('R'),  CharKey(' '),
                                  CharKey(' '), CharKey('a'), CharKey('b'), CharKey('\xE9'),
                                  kF2,          kCtrlF2,      kAltF2,       kF6};
        for (char c = 'A'; c <= 'Z'; ++c)
            k.push_back(CtrlKey(c));
        return k;
    }();
    return keys;
}

void ScriptEvents(FuzzedDataProvider& in, platform::headless::Machine& machine) {
    const std::vector<platform::KeyWord>& keys = EditorKeys();
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 15)) {
            case 0:
                machine.Keys({in.ConsumeIntegral<std::uint16_t>()});
                break;
            case 1: {
                const auto buttons = in.ConsumeIntegralInRange<std::uint8_t>(0, 7);
                const auto col = in.ConsumeIntegralInRange<std::uint8_t>(1, 80);
                const auto row = in.ConsumeIntegralInRange<std::uint8_t>(1, 25);
                machine.Mouse(buttons, col, row);
                break;
            }
            case 2:
                machine.Break();
                break;
            default:
                machine.Keys({keys[in.ConsumeIntegralInRange<std::size_t>(0, keys.size() - 1)]});
                break;
        }
    }
}

std::vector<std::uint16_t> reported;

// The text as the user sees it: the buffer with the cursor's line as LineBuf holds it, unless
// LineBuf shows only part of a line that could not be split.
std::string ShownText(const EditState& edit) {
    const MemoRecord& m = edit.Memo;
    const std::string text(reinterpret_cast<const char*>(m.Buffer), m.TextLen);
    if (edit.LineUnsplit || edit.LineBuf == edit.SavedLine.view()) return text;
    const std::size_t start = m.CurLineStart - 1u;
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size() - 1;
    return text.substr(0, start) + std::string(edit.LineBuf.view()) + text.substr(end);
}

// What reformatting must keep: every byte but the blanks and the line ends.
std::string Kept(const std::string& text) {
    std::string kept;
    for (const char c : text)
        if (c != ' ' && c != '\r' && c != '\n') kept += c;
    return kept;
}

bool Reformats(keycmd::CommandCode command) {
    return command == keycmd::mcReformatPara || command == keycmd::mcReformatAll;
}

void EditCalls(FuzzedDataProvider& in) {
    platform::MachineConfig config;
    config.mouse_present = true;
    platform::headless::Machine machine(config);
    keycmd::ResetKeyTables();
    // The configuration file editor's exit commands, as it binds them, end calls too.
    if (in.ConsumeBool()) app::AddExitCommands();
    Settings = MemoSettings{};
    reported.clear();
    Settings.MaxLineLength = in.ConsumeIntegralInRange<std::uint8_t>(1, 254);
    Settings.MemoStatusHook = ShowMemoStatus;
    Settings.MemoErrorHook = [](const MemoRecord&, std::uint16_t code) {
        reported.push_back(code);
    };
    Settings.MemoMouseEnabled = in.ConsumeBool();
    Settings.IndentStartsParagraph = in.ConsumeBool();
    if (in.ConsumeBool()) {
        platform::InstallMouseHandler();
        Settings.MemoKeyReader = platform::ReadKeyOrButton;
    }

    const auto buf_size = in.ConsumeIntegralInRange<std::uint16_t>(3, 600);
    const auto left = in.ConsumeIntegralInRange<std::uint8_t>(1, 80);
    const auto right = in.ConsumeIntegralInRange<std::uint8_t>(left, 80);
    const auto top = in.ConsumeIntegralInRange<std::uint8_t>(1, 25);
    const auto bottom = in.ConsumeIntegralInRange<std::uint8_t>(top, 25);
    const bool insert = in.ConsumeBool(), indent = in.ConsumeBool(), wrap = in.ConsumeBool();
    const bool ctrl_apart = in.ConsumeBool();
    const auto tab_size = in.ConsumeIntegralInRange<std::uint8_t>(1, 255);
    const auto margin = in.ConsumeIntegral<std::uint8_t>();
    const auto max_lines = in.ConsumeIntegralInRange<std::int16_t>(-1, 40);
    const bool read_only = in.ConsumeBool();
    const std::string commands = in.ConsumeRandomLengthString(64);
    std::vector<std::uint8_t> buffer = Buffer(in, buf_size);
    ScriptEvents(in, machine);

    MemoRecord m;
    InitMemo(m, {.WinLeft = left,
                 .WinTop = top,
                 .WinRight = right,
                 .WinBottom = bottom,
                 .NormalAttr = 0x1B,
                 .CtrlAttr = static_cast<platform::TextAttr>(ctrl_apart ? 0x1C : 0x1B),
                 .InsertMode = insert,
                 .IndentMode = indent,
                 .WordWrap = wrap,
                 .TabSize = tab_size,
                 .Margin = margin,
                 .MaxLines = max_lines,
                 .BufSize = buf_size,
                 .Buffer = buffer.data()});
    Check(m, "InitMemo");
    const std::vector<std::uint8_t> original(buffer.begin(), buffer.begin() + m.TextLen);
    const auto unchanged = [&] {
        return m.TextLen == original.size() &&
               std::memcmp(buffer.data(), original.data(), original.size()) == 0;
    };

    try {
        for (int call = 0; call < 8; ++call) {
            const auto text_limit =
                static_cast<std::uint16_t>(std::max(m.BufSize - 2, int{m.TextLen}));
            EditState edit(m);
            BeginEditCall(edit, read_only, commands);
            while (!edit.Done) {
                const std::string before = Kept(ShownText(edit));
                RunTurn(edit);
                if (const std::string fault = CheckEditCall(edit, text_limit); !fault.empty())
                    Fail("a command", fault);
                if (!edit.TextChanged && !unchanged()) Fail("a command", "unchanged text changed");
                if (Reformats(edit.Command) && Kept(ShownText(edit)) != before)
                    Fail("reformatting", "a character was lost or moved");
            }
            EndEditCall(edit);
            if (m.Modified != edit.TextChanged) Fail("the exit", "Modified is not TextChanged");
            if (!m.Modified && !unchanged()) Fail("the exit", "an unmodified text changed");
        }
    } catch (const platform::headless::InputExhausted&) {
        Check(m, "the last command");  // the editor waited for more input than there was
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        EditCalls(in);
    else
        BufferOperations(in);
    return 0;
}
