#pragma once

// The language run time: ending the program (exit codes, the run-time error exit), the heap with
// its limit, and the command line.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <source_location>

#include "platform/bounded_string.h"

namespace vellmora::platform {

// Where a failing operation stands in the source. clang before 15 cannot build the standard
// library's std::source_location (it lacks the builtin behind it); its file and line builtins give
// the same, the caller's position when used in a default argument.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint_least32_t line = __builtin_LINE()) noexcept {
        return SourceLocation{file, line};
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }

    const char* file_;
    std::uint_least32_t line_;
};
#endif

// --- Ending the program -------------------------------------------------------------------------
// These never return: they unwind to Run, so that the backend can restore the terminal and a test
// can read the outcome.

[[noreturn]] void Halt(std::uint8_t exit_code);

// Writes "Runtime error NNN at SSSS:OOOO." and a line end to the text output, after the screen,
// keyboard and mouse services have undone their settings, and ends with exit code number. The
// location names the failing operation: SSSS its source file, OOOO its line.
[[noreturn]] void RunError(std::uint16_t number, SourceLocation where = SourceLocation::current());

// The I/O check: a DOS error number other than 0 ends the program through RunError.
void IOCheck(std::uint16_t dos_error, SourceLocation where = SourceLocation::current());

// How a run ended.
struct Outcome {
    enum class Kind { Exit, Restart } kind = Kind::Exit;
    int exit_code = 0;             // for Exit
    std::uint16_t reset_flag = 0;  // for Restart: the BIOS reset flag at the jump (1234h warm)
    bool run_error = false;        // for Exit: through the run-time error exit
};

// Runs program until it ends. A program that returns ends with exit code 0.
Outcome Run(const std::function<void()>& program);

// --- Heap ---------------------------------------------------------------------------------------

// By default what a PC with 640 KiB leaves free to a program of this size.
inline constexpr std::uint32_t kDefaultHeapLimit = 592 * 1024;

void SetHeapLimit(std::uint32_t bytes);
// The largest block that can be allocated now: the limit less what is allocated.
std::uint32_t MaxAvail();
// A block of size bytes, or the run-time error 203 (heap overflow) when it cannot be had.
void* GetMem(std::uint32_t size, SourceLocation where = SourceLocation::current());
// A block of size bytes, or nullptr.
void* TryGetMem(std::uint32_t size);
void FreeMem(void* block, std::uint32_t size);

// --- Command line -------------------------------------------------------------------------------

// The command tail, of which argument n is the n-th word; words are separated by characters up to
// 20h. A missing argument is empty.
void SetCommandLine(std::string_view tail);
std::uint16_t ParamCount();
String ParamStr(std::uint16_t n);

}  // namespace vellmora::platform
