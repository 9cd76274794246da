#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "commands/connection/connection_inner.hpp"
#include "lib/json.hpp"
#include "lib/ticket_mutex.hpp"

namespace plovarin::connection {

inline constexpr const char* kNoActiveConnection = "No active connection";
inline constexpr const char* kConnectionNotFound = "Connection not found";

// The registry of open links and the active one. The two fields have their own locks and
// are never held together except by the status query. The map lock is held for each whole
// Modbus request, so all traffic runs one request at a time. The page's registry commands
// queue for the map lock when they are dispatched and may then copy the active id while
// holding it; so nothing may wait for the map lock while it holds the active one.
struct AppState {
  static std::shared_ptr<AppState> create();
  ~AppState();

  TicketMutex active_mutex;
  std::optional<std::string> active_connection;

  TicketMutex map_mutex;
  // In opening order.
  std::vector<std::pair<std::string, std::unique_ptr<ConnectionInner>>> connection_map;

  // Under map_mutex only.
  ConnectionInner* find(const std::string& id);
};

// What the page sees of one link.
struct ConnectionInfo {
  std::string id;
  std::string conn_type;
  std::string details;
  uint8_t slave_id = 0;
  std::string status;
};

Json to_json(const ConnectionInfo& info);

// 'O' for "odd", 'E' for "even" (any case), 'N' for anything else.
char parity_letter(const std::string& parity);
std::string conn_type(const ConnectionType& transport);
std::string details(const ConnectionType& transport);
ConnectionInfo conn_info(const std::string& id, const ConnectionInner& inner);

// A random version-4 UUID, lower-case hyphenated.
std::string new_connection_id();

// A copy of the active id, taken and released under its lock.
std::optional<std::string> active_id(AppState& state);

// "No active connection" or "Connection not found".
struct RegistryError {
  std::string text;
};

// Finds the link a command acts on (the given id unchanged, else the active one) and runs
// `request` on its client with the map locked until the request's outcome is in. With
// `map_held` the caller holds the map lock already (a `Runs::Registry` command).
template <class F>
auto with_link(AppState& state, const std::optional<std::string>& given, F&& request, bool map_held)
    -> std::variant<std::invoke_result_t<F, modbus::Client&>, RegistryError> {
  std::optional<std::string> id = given;
  if (!id) {
    id = active_id(state);
    if (!id) return RegistryError{kNoActiveConnection};
  }
  std::unique_lock lock(state.map_mutex, std::defer_lock);
  if (!map_held) lock.lock();
  ConnectionInner* inner = state.find(*id);
  if (!inner) return RegistryError{kConnectionNotFound};
  return std::forward<F>(request)(*inner->client);
}

// The same from any thread that holds no registry lock (a scan, a logging task).
template <class F>
auto with_link(AppState& state, const std::optional<std::string>& given, F&& request)
    -> std::variant<std::invoke_result_t<F, modbus::Client&>, RegistryError> {
  return with_link(state, given, std::forward<F>(request), false);
}

}  // namespace plovarin::connection
