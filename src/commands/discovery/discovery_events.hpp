// Payloads of "discovery_result" and "discovery_progress", shared by the TCP and the serial
// discovery.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/json.hpp"

namespace plovarin::discovery {

inline constexpr const char* kDiscoveryResult = "discovery_result";
inline constexpr const char* kDiscoveryProgress = "discovery_progress";

struct NetworkScanResult {
  std::string ip;
  uint16_t port = 0;
  bool responded = true;
  uint8_t slave_id = 1;
  std::optional<uint8_t> exception_code;
  uint64_t response_time_ms = 0;
};

struct SlaveScanResult {
  uint8_t slave_id = 0;
  bool responded = true;
  std::optional<uint8_t> exception_code;
  uint64_t response_time_ms = 0;
};

struct DiscoveryProgress {
  uint32_t scanned = 0;
  uint32_t total = 0;
  float percent = 0;
};

// Progress of `scanned` out of `total` probes, each capped to 32 bits for the payload; the
// percentage is taken from the uncapped counts, in 32-bit floating point.
DiscoveryProgress discovery_progress(uint64_t scanned, uint64_t total);

Json to_json(const NetworkScanResult& result);
Json to_json(const SlaveScanResult& result);
Json to_json(const DiscoveryProgress& progress);

}  // namespace plovarin::discovery
