/*
 * Builds the JSON payloads of the four register-scan events, one object per event with snake_case
 * keys.
 */
#include "commands/modbus/scan_events.hpp"

#include "json/writer.hpp"

namespace plovarin::scan {

Json to_json(const RegisterScanResult& result) {
  Json out = Json::object();
  out["function_code"] = result.function_code;
  out["address"] = result.address;
  out["value"] = result.value;
  out["data_type_hint"] = result.data_type_hint;
  return out;
}

Json to_json(const RegisterScanProgress& progress) {
  Json out = Json::object();
  out["function_code"] = progress.function_code;
  out["scanned"] = progress.scanned;
  out["total"] = progress.total;
  // The only float field, written through json::float32_value rather than assigned directly.
  out["percent"] = json::float32_value(progress.percent);
  out["found_count"] = progress.found_count;
  return out;
}

Json to_json(const RegisterScanError& error) {
  Json out = Json::object();
  out["function_code"] = error.function_code;
  out["address"] = error.address;
  out["exception_code"] = error.exception_code;
  return out;
}

Json to_json(const RegisterScanComplete& complete) {
  Json out = Json::object();
  out["function_code"] = complete.function_code;
  // The found count of one function code, not of the whole scan.
  out["total_found"] = complete.total_found;
  return out;
}

}  // namespace plovarin::scan
