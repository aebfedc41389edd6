#include "platform/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dosfile.h"
#include "platform/screen.h"
#include "platform/services.h"

namespace vellmora::platform {

namespace {

struct Heap {
    std::uint32_t limit = kDefaultHeapLimit;
    std::uint32_t allocated = 0;
    std::unordered_map<void*, std::uint32_t> blocks;  // live block -> its size
};

Heap heap;
std::string command_tail;

bool IsSeparator(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The n-th word (1-based) of the command tail, or an empty view.
std::string_view Word(std::uint16_t n) {
    std::string_view rest = command_tail;
    for (std::uint16_t i = 1;; ++i) {
        std::size_t start = 0;
        while (start < rest.size() && IsSeparator(rest[start]))
            ++start;
        if (start == rest.size()) return {};
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        if (i == n) return rest.substr(start, end - start);
        rest.remove_prefix(end);
    }
}

// A stable 16-bit tag of the source file's base name (FNV-1a folded), so a location reads the
// same in every build directory.
std::uint16_t FileTag(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::uint32_t hash = 2166136261u;
    for (const char c : path) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

namespace detail {

void ResetRuntime(std::uint32_t heap_limit) {
    ReleaseHeap();
    heap.limit = heap_limit;
    command_tail.clear();
}

void ReleaseHeap() {
    for (const auto& [block, size] : heap.blocks)
        std::free(block);
    heap.blocks.clear();
    heap.allocated = 0;
}

}  // namespace detail

void Halt(std::uint8_t exit_code) {
    throw detail::RunEnd{Outcome{Outcome::Kind::Exit, exit_code, 0}};
}

void RunError(std::uint16_t number, SourceLocation where) {
    detail::HideMouseForExit();
    SetBreakCheck(false);
    detail::ForgetBreak();  // a pending Ctrl-Break must not swallow the report
    detail::RestoreWindow(Rect{1, 1, static_cast<std::uint8_t>(ScreenCols()),
                               static_cast<std::uint8_t>(ScreenRows())});
    SetCursorShape(CursorShape::Normal);
    char text[48];
    std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", unsigned{number},
                  unsigned{FileTag(where.file_name())}, where.line() & 0xFFFFu);
    WriteLn(text);
    throw detail::RunEnd{
        Outcome{.kind = Outcome::Kind::Exit, .exit_code = number, .run_error = true}};
}

void IOCheck(std::uint16_t dos_error, SourceLocation where) {
    if (dos_error != 0) RunError(dos_error, where);
}

Outcome Run(const std::function<void()>& program) {
    // What DOS does when a program ends: its files are closed and its memory is given back. Also
    // when the run is stopped from outside it (a test's script ran out at a wait), so that nothing
    // of the run is left for the next one.
    struct EndOfRun {
        ~EndOfRun() {
            detail::CloseAllFiles();
            detail::ReleaseHeap();
        }
    };
    Outcome outcome;
    const EndOfRun end_of_run;
    try {
        program();
    } catch (const detail::RunEnd& end) {
        outcome = end.outcome;
    }
    return outcome;
}

void SetHeapLimit(std::uint32_t bytes) {
    heap.limit = bytes;
}

std::uint32_t MaxAvail() {
    return heap.allocated < heap.limit ? heap.limit - heap.allocated : 0;
}

void* TryGetMem(std::uint32_t size) {
    if (size > MaxAvail()) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    heap.blocks.emplace(block, size);
    heap.allocated += size;
    return block;
}

void* GetMem(std::uint32_t size, SourceLocation where) {
    void* block = TryGetMem(size);
    if (block == nullptr) RunError(203, where);
    return block;
}

// The heap knows each block's size, so the size handed back is not needed to count it.
void FreeMem(void* block, std::uint32_t /*size*/) {
    if (block == nullptr) return;
    if (const auto it = heap.blocks.find(block); it != heap.blocks.end()) {
        heap.allocated -= it->second;
        heap.blocks.erase(it);
    }
    std::free(block);  // a block the heap does not know is freed all the same, for ASan to see
}

void SetCommandLine(std::string_view tail) {
    command_tail = tail;
}

std::uint16_t ParamCount() {
    std::uint16_t n = 0;
    while (!Word(static_cast<std::uint16_t>(n + 1)).empty())
        ++n;
    return n;
}

String ParamStr(std::uint16_t n) {
    return n == 0 ? String("VELLMORA") : String(Word(n));
}

}  // namespace vellmora::platform
