#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/ticket_mutex.hpp"

namespace plovarin::connection {

struct ConnectionInner;

// The registry of open links and the active one. The two fields have their own locks and
// are never held together except by the status query (active first).
struct AppState {
  static std::shared_ptr<AppState> create();
  ~AppState();

  TicketMutex active_mutex;
  std::optional<std::string> active_connection;

  TicketMutex map_mutex;
  // In opening order.
  std::vector<std::pair<std::string, std::unique_ptr<ConnectionInner>>> connection_map;
};

}  // namespace plovarin::connection
