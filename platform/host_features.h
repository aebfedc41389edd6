#pragma once

// Private to the file layer: what the kernel offers the file services, assumed at the start and
// turned off at the first use that finds it missing. Tests turn a feature off to take the way
// that serves without it.

namespace vellmora::platform::host {

struct Features {
    bool open_beneath = true;  // openat2 with RESOLVE_BENEATH (Linux 5.6)
    bool unnamed_temp = true;  // O_TMPFILE, where the file system has it too
};

inline Features& HostFeatures() {
    static Features features;
    return features;
}

}  // namespace vellmora::platform::host
