// TCP network discovery: ten workers probe the addresses of a range on one port.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "commands/discovery/discovery_events.hpp"
#include "commands/discovery/parse_ip.hpp"
#include "commands/discovery/scan_state.hpp"
#include "lib/json.hpp"

namespace plovarin::discovery {

inline constexpr unsigned PROBE_CONCURRENCY = 10;

// The addresses first .. first + count - 1; count is 1 to 2^32.
struct AddressRange {
  Ipv4 first = 0;
  uint64_t count = 0;
};

// Parses both ends with `parse_ip` (start first) and checks their order.
std::variant<AddressRange, std::string> parse_range(const std::string& start,
                                                    const std::string& end);

// Connects to `address`:`port` and reads holding register 0 with unit id 1, each within
// `limit`. Nothing when the connect failed; else what a "discovery_result" reports.
std::optional<NetworkScanResult> probe_tcp(Ipv4 address, uint16_t port,
                                           std::chrono::milliseconds limit);

using EmitFn = std::function<void(const char* event, const Json& payload)>;
using ProbeFn = std::function<std::optional<NetworkScanResult>(Ipv4 address)>;

// Probes every address of `range` in ascending order of taking, at most PROBE_CONCURRENCY
// at once, each worker taking the next address from a shared counter, so memory does not
// grow with the range. After each probe: its result (if it connected), then the progress.
// A set `cancel` stops the taking of further addresses; probes under way finish. Returns
// when every worker has ended.
void discover_network(const AddressRange& range, const CancelFlag& cancel, const ProbeFn& probe,
                      const EmitFn& emit);

}  // namespace plovarin::discovery
