// The register-space scan: batches over an address range for each function code, with the
// single-read fallback for refused batches.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/discovery/scan_state.hpp"
#include "lib/json.hpp"
#include "modbus/client.hpp"
#include "modbus/result.hpp"

namespace plovarin::scan {

struct ScanRequest {
  std::vector<uint8_t> function_codes;
  uint16_t start_address = 0;
  uint16_t end_address = 0;
  uint16_t batch_size = 0;
};

// Registers (or bits as 0 and 1) read with function code 1 to 4; any other code sends no
// request and fails.
modbus::Result<std::vector<uint16_t>> read_values(modbus::Client& client, uint8_t function_code,
                                                  uint16_t address, uint16_t count);

// One read on the link active at the moment of the call: its outcome, or the registry's
// failure text ("No active connection", "Connection not found").
using ReadFn = std::function<std::variant<modbus::Result<std::vector<uint16_t>>, std::string>(
    uint8_t function_code, uint16_t address, uint16_t count)>;
using EmitFn = std::function<void(const char* event, const Json& payload)>;

// Runs the scan, sending its events through `emit`. Nothing when it ran to its end or was
// stopped; the registry's failure text when a request found no link (nothing more is sent).
std::optional<std::string> run_register_scan(const ScanRequest& request,
                                             const discovery::CancelFlag& cancel,
                                             const ReadFn& read, const EmitFn& emit);

}  // namespace plovarin::scan
