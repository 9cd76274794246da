#pragma once

#include <atomic>
#include <memory>

namespace plovarin::discovery {

// The one stop signal shared by the three scans.
struct ScanState {
  std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace plovarin::discovery
