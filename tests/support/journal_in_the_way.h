#pragma once

// A commit of a disk image that fails as on a full disk: the first time, while the object lives,
// that the image drive makes its undo journal, a file of the journal's name is put there just
// before, so that the journal, which is never made over a file, cannot be made.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/image/disk_io.h"

namespace vellmora::testing {

class JournalInTheWay : public platform::image::disk_io::Watcher {
  public:
    JournalInTheWay() { platform::image::disk_io::watcher = this; }
    ~JournalInTheWay() override {
        platform::image::disk_io::watcher = nullptr;
        Remove();
    }
    JournalInTheWay(const JournalInTheWay&) = delete;
    JournalInTheWay& operator=(const JournalInTheWay&) = delete;

    void Before(const platform::image::disk_io::Event& event) override {
        if (event.step != platform::image::disk_io::Step::Create || !active_) return;
        folder_ = dup(event.fd);
        name_ = event.name;
        close(openat(folder_, name_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        active_ = false;
    }

    // Takes the file away once the commit has failed on it.
    void Remove() {
        if (folder_ < 0) return;
        unlinkat(folder_, name_.c_str(), 0);
        close(folder_);
        folder_ = -1;
    }

  private:
    bool active_ = true;
    int folder_ = -1;
    std::string name_;
};

}  // namespace vellmora::testing
