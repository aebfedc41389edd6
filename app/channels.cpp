/*
 * Two function-local statics each pair a text file with its buffer.
 */
#include "app/channels.h"

#include <cstdint>

namespace vellmora::app {
namespace {

struct Channel {
    std::uint8_t buffer[10240];
    platform::TextFile file;
    Channel() { file.SetBuffer(buffer, sizeof buffer); }
};

}  // namespace

platform::TextFile& CatalogFile() {
    // Built on the first call; later calls share its state.
    static Channel input;
    return input.file;
}

platform::TextFile& OutputFile() {
    static Channel output;
    return output.file;
}

}  // namespace vellmora::app
