/*
 * Implements the registry's lookup and the helpers that turn one open link into what the page
 * sees: a type tag, a details text and a status, packed into JSON. Lookup scans the map for an
 * exact id match. The details text is "host:port" for TCP and "port @ baud-8 parity stop" for
 * serial links, with ASCII links tagged after it. Ids are fresh random UUIDs, and the active id is
 * read only as a copy taken under its own lock.
 */
#include "commands/connection/app_state.hpp"

#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>

namespace plovarin::connection {

std::shared_ptr<AppState> AppState::create() {
  return std::make_shared<AppState>();
}
AppState::~AppState() = default;

// The scan runs in opening order. The pointer it returns is owned by the map and stays valid only
// while map_mutex is held and the entry is not erased.
ConnectionInner* AppState::find(const std::string& id) {
  const auto it = std::find_if(connection_map.begin(), connection_map.end(),
                               [&](const auto& entry) { return entry.first == id; });
  return it == connection_map.end() ? nullptr : it->second.get();
}

Json to_json(const ConnectionInfo& info) {
  Json out = Json::object();
  out["id"] = info.id;
  out["conn_type"] = info.conn_type;
  out["details"] = info.details;
  out["slave_id"] = info.slave_id;
  out["status"] = info.status;
  return out;
}

// The parity is lower-cased first, so "Even" and "EVEN" both give 'E'; "none", "mark" and unknown
// text all give 'N'.
char parity_letter(const std::string& parity) {
  std::string lower = parity;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "odd") return 'O';
  if (lower == "even") return 'E';
  return 'N';
}

namespace {

// The digit 8 is fixed: the data bits are not kept.
std::string serial_details(const SerialParams& serial) {
  // Example: port "/dev/ttyUSB0", 9600 baud, parity "even" and 1 stop bit give "/dev/ttyUSB0 @
  // 9600-8E1".
  return serial.port_name + " @ " + std::to_string(serial.baud_rate) + "-8" +
         parity_letter(serial.parity) + std::to_string(serial.stop_bits);
}

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string conn_type(const ConnectionType& transport) {
  return std::visit(Overloaded{[](const Tcp&) { return "tcp"; }, [](const Rtu&) { return "rtu"; },
                               [](const Ascii&) { return "ascii"; }},
                    transport);
}

std::string details(const ConnectionType& transport) {
  return std::visit(Overloaded{
                        [](const Tcp& tcp) { return tcp.ip + ":" + std::to_string(tcp.port); },
                        [](const Rtu& rtu) { return serial_details(rtu); },
                        [](const Ascii& ascii) { return serial_details(ascii) + " (ASCII)"; },
                    },
                    transport);
}

// The status is always "connected", because only links still in the map are reported.
ConnectionInfo conn_info(const std::string& id, const ConnectionInner& inner) {
  return ConnectionInfo{id, conn_type(inner.transport), details(inner.transport), inner.slave_id,
                        "connected"};
}

std::string new_connection_id() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  // Thirty-six characters of hyphenated text plus the terminating null.
  char text[37];
  uuid_unparse_lower(uuid, text);
  return text;
}

std::optional<std::string> active_id(AppState& state) {
  std::lock_guard lock(state.active_mutex);
  return state.active_connection;
}

}  // namespace plovarin::connection
