#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/connection/app_state.hpp"
#include "commands/logging/log_store.hpp"
#include "commands/logging/register_config.hpp"
#include "lib/command.hpp"

namespace plovarin::logging {

// What one running session's task works with: its own copies of everything but the shared
// state, which lives as long as the process, and the event sink, which must too.
struct PollingSession {
  std::shared_ptr<connection::AppState> registry;
  std::shared_ptr<DbHandle> db;
  EventSink* events = nullptr;
  std::string session_id;
  std::string connection_id;
  std::vector<RegisterConfig> registers;
  uint32_t interval_ms = 0;
  std::shared_ptr<std::atomic<bool>> stop_flag;
};

// One register's words on the session's link, 1 and 0 for coils and inputs; nothing when the
// link is gone, the function code is not 1 to 4 or the device gave no answer.
std::optional<std::vector<uint16_t>> read_sample_words(connection::AppState& registry,
                                                       const std::string& connection_id,
                                                       const RegisterConfig& reg);

// Runs rounds until the stop flag is set, then writes the end time. Each round reads the
// registers in order, stores its samples and sends them; then the task sleeps the interval.
void run_polling_task(const PollingSession& session);

// Starts the task on a detached thread. The failure text when no thread could be made.
std::optional<std::string> start_polling_task(PollingSession session);

}  // namespace plovarin::logging
