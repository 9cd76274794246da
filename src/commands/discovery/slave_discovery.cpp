/*
 * Asks each unit id in turn on one client and times each read of register 0. It emits a result for
 * each id that answered and a progress event after every id.
 */
#include "commands/discovery/slave_discovery.hpp"

#include <chrono>

namespace plovarin::discovery {

void discover_slaves(modbus::Client& client, uint8_t first, uint8_t last, const CancelFlag& cancel,
                     const EmitFn& emit) {
  using Clock = std::chrono::steady_clock;
  // When first > last, total is 1 rather than a wrapped count, and the loop runs no id.
  const uint64_t total = last >= first ? last - first + 1u : 1u;
  uint64_t scanned = 0;
  // The counter is unsigned rather than uint8_t, so a range ending at 255 stops the loop instead
  // of wrapping back to 0.
  for (unsigned id = first; id <= last; ++id) {
    if (cancel->load()) return;
    client.set_unit_id(static_cast<uint8_t>(id));
    const auto started = Clock::now();
    const auto answer = client.read_holding_registers(0, 1);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    ++scanned;
    // A device exception still proves that the id exists and is reported with its code; only a
    // client error, where no usable reply came, is skipped.
    if (!std::holds_alternative<modbus::ClientError>(answer)) {
      SlaveScanResult result;
      result.slave_id = static_cast<uint8_t>(id);
      if (const auto* exception = std::get_if<modbus::DeviceException>(&answer))
        result.exception_code = exception->code;
      result.response_time_ms = static_cast<uint64_t>(elapsed.count());
      emit(kDiscoveryResult, to_json(result));
    }
    emit(kDiscoveryProgress, to_json(discovery_progress(scanned, total)));
  }
}

}  // namespace plovarin::discovery
