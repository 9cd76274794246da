/*
 * Creates the state registered at start-up, and gives `Context` its accessors. Each accessor
 * returns the shared pointer, and records a refusal on the call's arguments when that state was
 * never made. `db_state` is left empty here, so it counts as unregistered until the set-up step
 * supplies it.
 */
#include "lib/managed_state.hpp"

#include "commands/connection/app_state.hpp"
#include "commands/discovery/scan_state.hpp"
#include "commands/logging/logging_state.hpp"
#include "db/db_state.hpp"
#include "lib/command.hpp"

namespace plovarin {

ManagedState make_managed_state() {
  ManagedState state;
  state.app_state = connection::AppState::create();
  state.scan_state = std::make_shared<Guarded<discovery::ScanState>>();
  state.logging_state = std::make_shared<Guarded<logging::LoggingState>>();
  return state;
}

namespace {
template <class T>
std::shared_ptr<T> require(const std::shared_ptr<T>& value, Args& args, const char* key) {
  // A refusal already on `args` is kept, so only the first missing state is reported. The null
  // pointer is still returned, so the handler must check the refusal before using it.
  if (!value && !args.refusal())
    args.refuse(key, "state not managed for field `" + std::string(key) + "` on command `" +
                         args.command() + "`");
  return value;
}
}  // namespace

std::shared_ptr<connection::AppState> Context::app_state(Args& args, const char* key) {
  return require(state_.app_state, args, key);
}
std::shared_ptr<Guarded<discovery::ScanState>> Context::scan_state(Args& args) {
  return require(state_.scan_state, args, "scanState");
}
std::shared_ptr<Guarded<logging::LoggingState>> Context::logging_state(Args& args) {
  return require(state_.logging_state, args, "logState");
}
std::shared_ptr<Guarded<db::DbState>> Context::db_state(Args& args) {
  return require(state_.db_state, args, "dbState");
}

}  // namespace plovarin
