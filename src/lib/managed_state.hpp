#pragma once

#include <memory>

#include "lib/ticket_mutex.hpp"

namespace plovarin {

namespace connection {
struct AppState;
}
namespace discovery {
struct ScanState;
}
namespace logging {
struct LoggingState;
}
namespace db {
struct DbState;
}

// A value behind its own first-come-first-served lock.
template <class T>
struct Guarded {
  TicketMutex mutex;
  T value;
};

// The state registered with the shell, each made once and never replaced or destroyed while
// the process runs (threads may still be using it at exit).
struct ManagedState {
  std::shared_ptr<connection::AppState> app_state;
  std::shared_ptr<Guarded<discovery::ScanState>> scan_state;
  std::shared_ptr<Guarded<logging::LoggingState>> logging_state;
  std::shared_ptr<Guarded<db::DbState>> db_state;  // registered by the set-up step
};

// The registry, the scan flag and the session table, as start-up registers them.
ManagedState make_managed_state();

}  // namespace plovarin
