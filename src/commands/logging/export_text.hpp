#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/logging/log_records.hpp"

namespace plovarin::logging {

// The UTC date and time of an epoch-millisecond instant, "2024-03-05 14:07:09.250"; years
// outside 0 to 9999 carry a sign ("+10000-01-01 ..."). Empty outside the representable
// years (-262143 to 262142).
std::string format_utc_millis(int64_t millis);

// Fixed point with exactly four decimals: "230.0000", "-1.0000"; "inf", "-inf", "NaN".
void append_fixed4(std::string& out, double value);

// One CSV field: as it is, or quoted with inner quotes doubled when it holds a comma, a
// double quote or a line break.
void append_csv_field(std::string& out, std::string_view text);

// Receives the export text piece by piece; false stops the writing.
using TextSink = std::function<bool(std::string_view)>;

// The CSV text: the header line, then one line per sample, each ended by a line feed.
// False when the sink stopped it.
bool write_csv(const std::vector<LogEntry>& entries, const TextSink& sink);

// The samples as a pretty JSON array (two-space indent, no newline at the end; "[]" when
// there are none), the same text as the pretty writer gives for their records.
bool write_json(const std::vector<LogEntry>& entries, const TextSink& sink);

}  // namespace plovarin::logging
