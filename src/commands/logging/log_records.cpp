/*
 * Converts log records to Json objects with their keys in a fixed order, writing non-finite
 * interpreted values as null. It also reads the current time in epoch milliseconds.
 */
#include "commands/logging/log_records.hpp"

#include <chrono>
#include <cmath>

#include "json/writer.hpp"

namespace plovarin::logging {

Json finite_or_null(double value) {
  // JSON has no NaN or infinity, so an infinite or NaN value becomes null.
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json to_json(const LogSession& session) {
  Json out = Json::object();
  out["id"] = session.id;
  out["name"] = session.name;
  out["start_time"] = session.start_time;
  out["end_time"] = json::or_null(session.end_time);
  out["record_count"] = session.record_count;
  out["connection_info"] = session.connection_info;
  return out;
}

Json to_json(const LogEntry& entry) {
  Json out = Json::object();
  out["timestamp"] = entry.timestamp;
  out["address"] = entry.address;
  out["fc"] = entry.fc;
  out["raw_value"] = entry.raw_value;
  // The interpreted value goes through finite_or_null, so a NaN sample is exported as null rather
  // than as an invalid number.
  out["interpreted_value"] = finite_or_null(entry.interpreted_value);
  out["label"] = entry.label;
  return out;
}

Json to_json(const LogDataPoint& point) {
  Json out = Json::object();
  out["address"] = point.address;
  out["interpreted_value"] = finite_or_null(point.interpreted_value);
  out["label"] = point.label;
  out["raw_value"] = point.raw_value;
  out["record_count"] = point.record_count;
  out["session_id"] = point.session_id;
  out["timestamp"] = point.timestamp;
  return out;
}

int64_t now_millis() {
  using namespace std::chrono;
  // This is wall-clock time, so later readings can be earlier if the system clock is set back.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace plovarin::logging
