#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/json.hpp"

namespace plovarin::logging {

// One row of the session list; `record_count` is the number of stored samples.
struct LogSession {
  std::string id;
  std::string name;
  int64_t start_time = 0;
  std::optional<int64_t> end_time;  // none while the task runs, or when the program ended
  int64_t record_count = 0;
  std::string connection_info;
};

// One stored sample.
struct LogEntry {
  int64_t timestamp = 0;
  uint16_t address = 0;
  uint8_t fc = 0;
  uint16_t raw_value = 0;
  double interpreted_value = 0;
  std::string label;

  bool operator==(const LogEntry&) const = default;
};

// The payload of "log_data_point": one sample taken by a running session. `record_count`
// counts the samples the task has taken, whether their insert succeeded or not.
struct LogDataPoint {
  uint16_t address = 0;
  double interpreted_value = 0;
  std::string label;
  uint16_t raw_value = 0;
  uint32_t record_count = 0;
  std::string session_id;
  int64_t timestamp = 0;
};

// The value, or null when it is not finite.
Json finite_or_null(double value);

// Objects with the keys in field order (a data point's fields are in sorted key order).
Json to_json(const LogSession& session);
Json to_json(const LogEntry& entry);
Json to_json(const LogDataPoint& point);

// Epoch milliseconds now, from the system clock.
int64_t now_millis();

}  // namespace plovarin::logging
