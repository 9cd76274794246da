/*
 * Scans an IPv4 address range for Modbus TCP devices. parse_range turns two address texts into a
 * first address and a count. probe_tcp connects to one address, reads one holding register and
 * times the attempt. discover_network hands out address indexes through an atomic counter to a
 * pool of worker threads, which emit a result event for each device found and a progress event for
 * every address.
 */
#include "commands/discovery/network_discovery.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "modbus/client.hpp"

namespace plovarin::discovery {

std::variant<AddressRange, std::string> parse_range(const std::string& start,
                                                    const std::string& end) {
  const auto first = parse_ip(start);
  if (const auto* failure = std::get_if<std::string>(&first)) return *failure;
  const auto last = parse_ip(end);
  if (const auto* failure = std::get_if<std::string>(&last)) return *failure;
  const Ipv4 from = std::get<Ipv4>(first);
  const Ipv4 to = std::get<Ipv4>(last);
  if (to < from) return std::string("End IP must be >= start IP");
  return AddressRange{from, uint64_t{to} - from + 1};
}

std::optional<NetworkScanResult> probe_tcp(Ipv4 address, uint16_t port,
                                           std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  NetworkScanResult result;
  result.ip = format_ip(address);
  result.port = port;
  const auto started = Clock::now();
  {
    auto opened = modbus::connect_tcp(result.ip, port, 1, limit, limit);
    auto* client = std::get_if<std::unique_ptr<modbus::Client>>(&opened);
    // When the connection fails, no result is returned, and the address then counts only toward
    // progress.
    if (!client) return std::nullopt;
    // Once the connection opens, a result is returned whatever the read gives; only a device
    // exception sets exception_code.
    const auto answer = (*client)->read_holding_registers(0, 1);
    if (const auto* exception = std::get_if<modbus::DeviceException>(&answer))
      result.exception_code = exception->code;
  }  // closes the connection
  result.response_time_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return result;
}

void discover_network(const AddressRange& range, const CancelFlag& cancel, const ProbeFn& probe,
                      const EmitFn& emit) {
  // next gives each index to exactly one worker, while done counts the finished probes for
  // progress.
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{0};
  const auto work = [&] {
    // The flag is checked before each address, so probes already running finish before the workers
    // stop.
    while (!cancel->load()) {
      const uint64_t index = next.fetch_add(1);
      if (index >= range.count) return;
      std::optional<NetworkScanResult> result;
      try {
        result = probe(static_cast<Ipv4>(range.first + index));
      } catch (...) {
        // A probe that could not run found nothing; it still counts.
      }
      // Each scanned value is unique, but workers emit concurrently, so progress events may arrive
      // out of order.
      const uint64_t scanned = done.fetch_add(1) + 1;
      try {
        if (result) emit(kDiscoveryResult, to_json(*result));
        emit(kDiscoveryProgress, to_json(discovery_progress(scanned, range.count)));
      } catch (...) {
        // An event that cannot be delivered is dropped; the scan goes on.
      }
    }
  };

  // The pool is never larger than the number of addresses.
  const uint64_t wanted = std::min<uint64_t>(PROBE_CONCURRENCY, range.count);
  std::vector<std::jthread> workers;
  for (uint64_t i = 0; i < wanted; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers: the same addresses, more slowly
    }
  }
  // When no thread could be started, the scan runs on the calling thread.
  if (workers.empty()) work();
  for (auto& worker : workers) worker.join();
}

}  // namespace plovarin::discovery
