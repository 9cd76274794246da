#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The samples of an export, compact: a session holds few labels and many samples, so each
// label is kept once and a sample names it by its index.
class SampleTable {
 public:
  struct Row {
    int64_t timestamp;
    double interpreted_value;
    uint32_t label;
    uint16_t address;
    uint16_t raw_value;
    uint8_t fc;
  };

  void add(const LogEntry& entry);
  const std::vector<Row>& rows() const { return rows_; }
  const std::vector<std::string>& labels() const { return labels_; }

 private:
  std::vector<Row> rows_;
  std::vector<std::string> labels_;
  std::unordered_map<std::string, uint32_t> label_index_;
};

// Receives the export text piece by piece; false stops the writing.
using TextSink = std::function<bool(std::string_view)>;

// The CSV text: the header line, then one line per sample, each ended by a line feed.
// False when the sink stopped it.
bool write_csv(const SampleTable& samples, const TextSink& sink);

// The samples as a pretty JSON array (two-space indent, no newline at the end; "[]" when
// there are none), the same text as the pretty writer gives for their records.
bool write_json(const SampleTable& samples, const TextSink& sink);

}  // namespace plovarin::logging
