#pragma once

// Tests turn a host feature off to take the way that serves without it. A HostFeaturesSaved puts
// the features back as it found them when it goes, also when an assertion ends the test early, so
// that the next test in the same process meets the kernel as it is.

#include "platform/host_features.h"

namespace vellmora::testing {

class HostFeaturesSaved {
  public:
    HostFeaturesSaved() = default;
    ~HostFeaturesSaved() { platform::host::HostFeatures() = saved_; }
    HostFeaturesSaved(const HostFeaturesSaved&) = delete;
    HostFeaturesSaved& operator=(const HostFeaturesSaved&) = delete;

  private:
    const platform::host::Features saved_ = platform::host::HostFeatures();
};

}  // namespace vellmora::testing
