/*
 * Tests the text writers behind log export: UTC instant formatting, four-decimal values, CSV field
 * quoting, and the CSV and JSON writers. The writers stream a SampleTable to a TextSink callback
 * in pieces. collect joins every piece into one string. A sink that returns false stops the
 * writer, which then returns false itself.
 */
#include "commands/logging/export_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/writer.hpp"

namespace plovarin::logging {
namespace {

// Adds the entries one at a time in the given order; the writers are expected to keep that order.
SampleTable table_of(const std::vector<LogEntry>& entries) {
  SampleTable table;
  for (const LogEntry& entry : entries) table.add(entry);
  return table;
}

std::string collect(bool (*writer)(const SampleTable&, const TextSink&),
                    const std::vector<LogEntry>& entries) {
  std::string text;
  // The sink always returns true to ask for more, so the writer must report success.
  EXPECT_TRUE(writer(table_of(entries), [&](std::string_view piece) {
    text += piece;
    return true;
  }));
  return text;
}

TEST(ExportText, InstantsAreWrittenInUtcWithMilliseconds) {
  // Inputs are milliseconds since the Unix epoch. -1 falls into the previous second as .999. Years
  // after 9999 get a leading plus sign and years before 1 a leading minus. Both int64 extremes
  // give an empty string.
  const std::pair<int64_t, std::string> cases[] = {
      {1'709'647'629'250, "2024-03-05 14:07:09.250"},
      {0, "1970-01-01 00:00:00.000"},
      {-1, "1969-12-31 23:59:59.999"},
      {951'782'400'000, "2000-02-29 00:00:00.000"},
      {253'402'300'799'999, "9999-12-31 23:59:59.999"},
      {253'402'300'800'000, "+10000-01-01 00:00:00.000"},
      {-62'167'219'200'001, "-0001-12-31 23:59:59.999"},
      {std::numeric_limits<int64_t>::max(), ""},
      {std::numeric_limits<int64_t>::min(), ""},
  };
  for (const auto& [millis, text] : cases) EXPECT_EQ(format_utc_millis(millis), text) << millis;
}

TEST(ExportText, ValuesHaveExactlyFourDecimals) {
  // Rounding to four places turns 0.12345 into 0.1235. Non-finite values are written as inf, -inf
  // and NaN, and 1e20 is written out in full without an exponent.
  const std::pair<double, std::string> cases[] = {
      {230.0, "230.0000"},
      {0.12345, "0.1235"},
      {-1.0, "-1.0000"},
      {0.0, "0.0000"},
      {65535.0, "65535.0000"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {NAN, "NaN"},
      {1e20, "100000000000000000000.0000"},
  };
  for (const auto& [value, text] : cases) {
    std::string out;
    append_fixed4(out, value);
    EXPECT_EQ(out, text) << value;
  }
}

TEST(ExportText, LabelsThatWouldBreakALineAreQuoted) {
  // Only a comma, quote, CR or LF causes quoting, and embedded quotes are doubled. Spaces,
  // including trailing ones, stay unquoted, and an empty label stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"Voltage L1", "Voltage L1"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"spaces ok ", "spaces ok "},
  };
  for (const auto& [label, field] : cases) {
    std::string out;
    append_csv_field(out, label);
    EXPECT_EQ(out, field) << label;
  }
}

TEST(ExportText, CsvHasTheHeaderAndOneLinePerSample) {
  // raw_value 0x4366 is written in decimal as 17254. The datetime column is derived from each
  // timestamp, and entries keep their insertion order.
  const std::vector<LogEntry> entries = {
      {1'709'647'629'250, 0, 4, 0x4366, 230.0, "Voltage L1"},
      {1'709'647'629'250, 2, 3, 65535, -1.0, "Current, L1"},
      {1'709'647'630'250, 7, 1, 1, INFINITY, "Coil"},
      {1'709'647'630'250, 2, 3, 0, 0.12345, "Current, L1"},
  };
  EXPECT_EQ(collect(write_csv, entries),
            "timestamp,datetime,address,fc,raw_value,interpreted_value,label\n"
            "1709647629250,2024-03-05 14:07:09.250,0,4,17254,230.0000,Voltage L1\n"
            "1709647629250,2024-03-05 14:07:09.250,2,3,65535,-1.0000,\"Current, L1\"\n"
            "1709647630250,2024-03-05 14:07:10.250,7,1,1,inf,Coil\n"
            "1709647630250,2024-03-05 14:07:10.250,2,3,0,0.1235,\"Current, L1\"\n");
  // With no entries, only the header line is written.
  EXPECT_EQ(collect(write_csv, {}),
            "timestamp,datetime,address,fc,raw_value,interpreted_value,label\n");
}

TEST(ExportText, JsonIsThePrettyTextOfTheRecords) {
  const std::vector<LogEntry> entries = {
      {1'709'647'629'250, 0, 4, 0x4366, 230.0, "Voltage L1"},
      {1'709'647'629'250, 2, 3, 65535, 0.12345, "quote \" and \\ and \n"},
      {-5, 65535, 255, 0, -INFINITY, ""},
  };
  // The expected text is built by pretty-printing to_json of each entry, so the streamed output
  // must match that layout byte for byte. -INFINITY becomes null.
  Json records = Json::array();
  for (const LogEntry& entry : entries) records.push_back(to_json(entry));
  const std::string text = collect(write_json, entries);
  EXPECT_EQ(text, json::write_pretty(records));
  EXPECT_NE(text.find("\"interpreted_value\": null"), std::string::npos);
  EXPECT_EQ(text.back(), ']');
  // An empty table gives [] with no whitespace and no trailing newline.
  EXPECT_EQ(collect(write_json, {}), "[]");
}

TEST(ExportText, LongExportsArriveInPiecesAndStopWhenTheSinkFails) {
  // 40,000 equal entries are enough output that it must arrive in more than one piece.
  const SampleTable entries = table_of(std::vector<LogEntry>(40'000, {1, 2, 3, 4, 5.0, "label"}));
  int pieces = 0;
  size_t length = 0;
  EXPECT_TRUE(write_csv(entries, [&](std::string_view piece) {
    ++pieces;
    length += piece.size();
    return true;
  }));
  EXPECT_GT(pieces, 1);
  // 64 is the length of the header line including its newline. Every row has the same fixed
  // length, so the total is exact.
  EXPECT_EQ(length,
            64 + 40'000 * std::string("1,1970-01-01 00:00:00.001,2,3,4,5.0000,label\n").size());
  int calls = 0;
  // The sink fails on its very first call, so the writer must stop there and return false.
  EXPECT_FALSE(write_json(entries, [&](std::string_view) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace plovarin::logging
