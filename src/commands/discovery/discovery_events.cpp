/*
 * Builds the JSON payloads for discovery results and progress events. cap_u32 clamps a 64-bit
 * count to 32 bits, so 5,000,000,000 becomes 4,294,967,295.
 */
#include "commands/discovery/discovery_events.hpp"

#include <algorithm>
#include <limits>

#include "json/writer.hpp"

namespace plovarin::discovery {
namespace {

uint32_t cap_u32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

DiscoveryProgress discovery_progress(uint64_t scanned, uint64_t total) {
  // For example, 3 scanned of 12 gives a percent of 25.0.
  return {cap_u32(scanned), cap_u32(total),
          static_cast<float>(scanned) / static_cast<float>(total) * 100.0f};
}

Json to_json(const NetworkScanResult& result) {
  Json out = Json::object();
  out["ip"] = result.ip;
  out["port"] = result.port;
  out["responded"] = result.responded;
  out["slave_id"] = result.slave_id;
  // When there is no exception code, the field is null rather than missing.
  out["exception_code"] = json::or_null(result.exception_code);
  out["response_time_ms"] = result.response_time_ms;
  return out;
}

Json to_json(const SlaveScanResult& result) {
  Json out = Json::object();
  out["slave_id"] = result.slave_id;
  out["responded"] = result.responded;
  out["exception_code"] = json::or_null(result.exception_code);
  out["response_time_ms"] = result.response_time_ms;
  return out;
}

Json to_json(const DiscoveryProgress& progress) {
  Json out = Json::object();
  out["scanned"] = progress.scanned;
  out["total"] = progress.total;
  // The percent is written as a 32-bit float value.
  out["percent"] = json::float32_value(progress.percent);
  return out;
}

}  // namespace plovarin::discovery
