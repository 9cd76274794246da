#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace plovarin::logging {

// The sessions started in this run and not yet stopped, each with its stop flag.
struct LoggingState {
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_sessions;
};

}  // namespace plovarin::logging
