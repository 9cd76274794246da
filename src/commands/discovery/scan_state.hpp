#pragma once

#include <atomic>
#include <memory>

#include "lib/managed_state.hpp"

namespace plovarin::discovery {

// The one stop signal shared by the three scans.
struct ScanState {
  std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// A scan's first step: clears the flag under the lock and takes the scan's own reference.
CancelFlag clear_and_share(Guarded<ScanState>& state);

// Sets the flag; whichever scans are running stop at their next test.
void request_stop(Guarded<ScanState>& state);

}  // namespace plovarin::discovery
