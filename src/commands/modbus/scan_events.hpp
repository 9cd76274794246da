// Payloads of the register scan's four events.
#pragma once

#include <cstdint>
#include <string>

#include "lib/json.hpp"

namespace plovarin::scan {

// The four event names, listed in the same order as the payload structs below.
inline constexpr const char* kScanResult = "scan_result";
inline constexpr const char* kScanProgress = "scan_progress";
inline constexpr const char* kScanError = "scan_error";
inline constexpr const char* kScanComplete = "scan_complete";

struct RegisterScanResult {
  uint8_t function_code = 0;
  uint16_t address = 0;
  uint16_t value = 0;
  // A pointer, not an owned copy: the text it points at must outlive the struct. The string
  // literals returned by detect_type_hint meet this, as does the empty default.
  const char* data_type_hint = "";
};

struct RegisterScanProgress {
  uint8_t function_code = 0;
  uint32_t scanned = 0;
  uint32_t total = 0;
  // percent is stored beside scanned and total rather than worked out from them here, so whoever
  // fills the struct must keep the three in step.
  float percent = 0;
  uint32_t found_count = 0;
};

struct RegisterScanError {
  uint8_t function_code = 0;
  uint16_t address = 0;
  uint8_t exception_code = 0;
};

struct RegisterScanComplete {
  uint8_t function_code = 0;
  uint32_t total_found = 0;
};

Json to_json(const RegisterScanResult& result);
Json to_json(const RegisterScanProgress& progress);
Json to_json(const RegisterScanError& error);
Json to_json(const RegisterScanComplete& complete);

}  // namespace plovarin::scan
