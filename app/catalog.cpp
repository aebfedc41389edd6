#include "app/catalog.h"

#include <algorithm>

#include "app/banner.h"
#include "app/channels.h"
#include "app/install.h"
#include "app/state.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vellmora::app {

namespace {}  // namespace

void LoadCatalog() {
    if (!FileExists(kCatalogName)) {
        State.CatalogMissing = true;
        ShowExitScreen();
        // "conifguration" is the message's own spelling; keep it.
        platform::Write(kProgramName);
        platform::WriteLn(" conifguration file \"VELLMORA.CFG\" not found.");
        platform::Halt(1);
    }
    platform::TextFile& file = CatalogFile();
    platform::IOCheck(file.Reset(kCatalogName));
    State.Catalog.Count = ReadCatalog();
    // A read failure is kept by the channel and reported here, once the file is closed.
    platform::IOCheck(file.Close());
}

std::uint16_t ReadCatalog() {
    platform::TextFile& file = CatalogFile();
    ConfigCatalog& catalog = State.Catalog;
    catalog.LongestTitle = 0;
    std::uint16_t n = 0;
    // The end is tested only before an entry: one that the end cuts short still counts, with its
    // missing fields empty.
    while (!file.Eof() && n < kMaxCatalogEntries) {
        ConfigEntry& entry = catalog.Entry(++n);
        file.ReadLine(entry.BaseName);
        file.ReadLine(entry.Title);
        catalog.LongestTitle =
            std::max(catalog.LongestTitle, static_cast<std::uint16_t>(entry.Title.size()));
        file.ReadLine(entry.Description);
    }
    return n;
}

}  // namespace vellmora::app
