/*
 * Turns parsed JSON values into text, either compact or indented by two spaces per level. Both
 * public writers drive one recursive walk that lays out objects and arrays itself and hands
 * scalars to a formatter, where floating-point numbers get their own shortest-digit notation and
 * other scalars are dumped by the JSON library. A separate helper narrows a 32-bit float to its
 * own shortest digits before it becomes a value.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace plovarin::json {

std::string format_double(double value) {
  if (!std::isfinite(value)) return "null";
  // Negative zero compares equal to zero, so the value < 0 test below would drop its sign; signbit
  // keeps it.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char buffer[64];
  // Without a precision, to_chars gives the shortest digits that read back to the same double, so
  // 1234.5 becomes "1.2345e+03".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e_at = text.find('e');
  std::string digits;
  // Keeps only the digits, dropping the sign and the decimal point; the sign is added back from
  // value below.
  for (char c : text.substr(0, e_at))
    if (c >= '0' && c <= '9') digits += c;
  const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());

  std::string out = value < 0 ? "-" : "";
  const int length = static_cast<int>(digits.size());
  // For 1234.5, digits "12345" and exponent 3 give point 4, length 5 and k -1, so the second
  // branch writes "1234" then "." then "5".
  const int point = exponent + 1;  // digits × 10^(point - length)
  const int k = point - length;
  // Whole numbers: 100 gives digits "1", point 3 and k 2, written as "100" then ".0".
  if (k >= 0 && point <= 16) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

Json float32_value(float value) {
  if (!std::isfinite(value)) return nullptr;
  char buffer[32];
  // The float overload yields the float's own shortest digits; one byte is held back for the
  // terminator that strtod needs, and strtod then reads those digits as a double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
  *result.ptr = '\0';
  return std::strtod(buffer, nullptr);
}

namespace {

void write_scalar(const Json& value, std::string& out) {
  switch (value.type()) {
    // Floats go through format_double so whole values keep ".0"; integers, booleans and null use
    // the library's dump.
    case Json::value_t::number_float:
      out += format_double(value.get<double>());
      return;
    case Json::value_t::string:
      // Escapes quote, backslash and controls (lower-case hex); invalid UTF-8 is replaced.
      out += dump_json(value);
      return;
    default:
      out += dump_json(value);
      return;
  }
}

void write(const Json& value, int indent, int level, std::string& out) {
  // A negative indent selects compact output, where newline does nothing and keys get a bare
  // colon.
  const bool pretty = indent >= 0;
  const auto newline = [&](int at) {
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<size_t>(at * indent), ' ');
  };
  if (value.is_object()) {
    // Empty containers return early so they never get the inner newline and stay "{}" and "[]"
    // even in pretty output.
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ',';
      first = false;
      newline(level + 1);
      out += dump_json(Json(it.key()));
      out += pretty ? ": " : ":";
      write(it.value(), indent, level + 1, out);
    }
    // The closing bracket goes on its own line at the parent's level.
    newline(level);
    out += '}';
    return;
  }
  if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const Json& element : value) {
      if (!first) out += ',';
      first = false;
      newline(level + 1);
      write(element, indent, level + 1, out);
    }
    newline(level);
    out += ']';
    return;
  }
  write_scalar(value, out);
}

}  // namespace

std::string write_compact(const Json& value) {
  std::string out;
  write(value, -1, 0, out);
  return out;
}

std::string write_pretty(const Json& value) {
  std::string out;
  write(value, 2, 0, out);
  return out;
}

}  // namespace plovarin::json
