/*
 * Turns a SampleTable into CSV or pretty JSON text and hands it to a sink in pieces of about
 * kPieceSize, so the whole text of a large export is never held at once. Dates are computed with
 * integer day-count arithmetic on epoch milliseconds, valid for the years kMinYear to kMaxYear.
 * SampleTable stores each label once, and each row refers to its label by index.
 */
#include "commands/logging/export_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "json/writer.hpp"

namespace plovarin::logging {
namespace {

constexpr int64_t kMillisPerDay = 86'400'000;
constexpr int64_t kMinYear = -262'143;
constexpr int64_t kMaxYear = 262'142;
// Text is handed to the sink once this much has gathered.
constexpr size_t kPieceSize = 1 << 20;

// C++ division truncates toward zero; this subtracts one when there is a remainder and the signs
// differ. For example, floor_div(-1, 86400000) is -1, so the millisecond before the epoch falls on
// day -1.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so the leap day ends the year; January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  // This is the day of the year counted from March 1: March 1 gives (2)/5 + 0 = 0, and January 1
  // gives (153*10+2)/5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the count from 0000-03-01 to 1970-01-01. For 1970-01-01: y=1969, era=4, yoe=369,
  // doy=306, so doe=135080, and 4*146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

Civil civil_from_days(int64_t z) {
  // Undoes the shift above, so a count of 0 comes back as 1970-01-01.
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February get one year added back, because their March-based year began in the
  // previous calendar year.
  return {yoe + era * 400 + (month <= 2), month, day};
}

// These bounds are computed once, when the program starts, from the helper above;
// format_utc_millis returns empty text outside them.
const int64_t kMinMillis = days_from_civil(kMinYear, 1, 1) * kMillisPerDay;
const int64_t kMaxMillis = days_from_civil(kMaxYear, 12, 31) * kMillisPerDay + kMillisPerDay - 1;

// Gathers the text and hands it on in pieces of about kPieceSize.
struct Pieces {
  // A reference only, so the sink must outlive the Pieces value.
  const TextSink& sink;
  std::string out;

  // After each record: false when the sink stopped the writing.
  bool record_done() {
    // A piece is handed on only once out has reached kPieceSize, so a piece can exceed that size
    // by up to one record.
    if (out.size() < kPieceSize) return true;
    const bool more = sink(out);
    out.clear();
    return more;
  }
  // finish always calls the sink, even with empty text.
  bool finish() { return sink(out); }
};

void append_int(std::string& out, int64_t value) {
  char buffer[24];
  // 24 characters hold any int64 value, including the sign of the minimum.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

}  // namespace

std::string format_utc_millis(int64_t millis) {
  if (millis < kMinMillis || millis > kMaxMillis) return {};
  // For millis = -1: days = -1 and in_day = 86399999, giving 1969-12-31 23:59:59.999.
  const int64_t days = floor_div(millis, kMillisPerDay);
  const int64_t in_day = millis - days * kMillisPerDay;
  const Civil date = civil_from_days(days);
  const int hour = static_cast<int>(in_day / 3'600'000);
  const int minute = static_cast<int>(in_day / 60'000 % 60);
  const int second = static_cast<int>(in_day / 1000 % 60);
  const int milli = static_cast<int>(in_day % 1000);
  char buffer[48];
  // "%+05lld" always writes a sign and at least four digits: year -1 becomes "-0001" and year
  // 10000 becomes "+10000".
  const bool plain_year = date.year >= 0 && date.year <= 9999;
  const int length = std::snprintf(
      buffer, sizeof buffer,
      plain_year ? "%04lld-%02d-%02d %02d:%02d:%02d.%03d" : "%+05lld-%02d-%02d %02d:%02d:%02d.%03d",
      static_cast<long long>(date.year), date.month, date.day, hour, minute, second, milli);
  return std::string(buffer, static_cast<size_t>(length));
}

void append_fixed4(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  char buffer[400];  // the largest double has 309 integer digits
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4).ptr;
  out.append(buffer, end);
}

void append_csv_field(std::string& out, std::string_view text) {
  // Fields without a comma, a quote, CR or LF are copied as they are.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    // Each inner quote is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void SampleTable::add(const LogEntry& entry) {
  // try_emplace inserts only a label not seen before, with the next free index, labels_.size(); a
  // repeated label keeps its first index, so labels_ and label_index_ stay in step.
  auto [at, added] = label_index_.try_emplace(entry.label, static_cast<uint32_t>(labels_.size()));
  if (added) labels_.push_back(entry.label);
  rows_.push_back(Row{entry.timestamp, entry.interpreted_value, at->second, entry.address,
                      entry.raw_value, entry.fc});
}

bool write_csv(const SampleTable& samples, const TextSink& sink) {
  std::vector<std::string> fields;
  // Each label's CSV field is built once, and rows pick it up by their label index.
  for (const std::string& label : samples.labels()) append_csv_field(fields.emplace_back(), label);
  // The header line starts the first piece.
  Pieces pieces{sink, "timestamp,datetime,address,fc,raw_value,interpreted_value,label\n"};
  std::string& out = pieces.out;
  // The samples of one round share their timestamp, so its text is made once per round.
  int64_t dated = 0;
  std::string datetime;
  bool have_date = false;
  for (const SampleTable::Row& row : samples.rows()) {
    // have_date tells the first row apart from a true timestamp of 0.
    if (!have_date || row.timestamp != dated) {
      dated = row.timestamp;
      // A timestamp outside the representable years gives an empty datetime field.
      datetime = format_utc_millis(dated);
      have_date = true;
    }
    append_int(out, row.timestamp);
    out += ',';
    out += datetime;
    out += ',';
    append_int(out, row.address);
    out += ',';
    append_int(out, row.fc);
    out += ',';
    append_int(out, row.raw_value);
    out += ',';
    append_fixed4(out, row.interpreted_value);
    out += ',';
    out += fields[row.label];
    out += '\n';
    // The loop stops as soon as the sink refuses a piece, and the false result is passed on.
    if (!pieces.record_done()) return false;
  }
  return pieces.finish();
}

bool write_json(const SampleTable& samples, const TextSink& sink) {
  // With no rows, the output is exactly "[]", with nothing between the brackets.
  if (samples.rows().empty()) return sink("[]");
  std::vector<std::string> labels;
  // Each label is escaped as a JSON string once, not once per row.
  for (const std::string& label : samples.labels()) labels.push_back(dump_json(Json(label)));
  Pieces pieces{sink, "["};
  std::string& out = pieces.out;
  bool first = true;
  for (const SampleTable::Row& row : samples.rows()) {
    // Every record but the first is preceded by a comma.
    out += first ? "\n  {\n    \"timestamp\": " : ",\n  {\n    \"timestamp\": ";
    first = false;
    append_int(out, row.timestamp);
    out += ",\n    \"address\": ";
    append_int(out, row.address);
    out += ",\n    \"fc\": ";
    append_int(out, row.fc);
    out += ",\n    \"raw_value\": ";
    append_int(out, row.raw_value);
    out += ",\n    \"interpreted_value\": ";
    out += json::format_double(row.interpreted_value);
    out += ",\n    \"label\": ";
    out += labels[row.label];
    out += "\n  }";
    if (!pieces.record_done()) return false;
  }
  out += "\n]";
  return pieces.finish();
}

}  // namespace plovarin::logging
