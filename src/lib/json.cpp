#include "lib/json.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "lib/utf8.hpp"

namespace plovarin {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of "\uXXXX" at text[i] (text[i] is the backslash), or -1.
int escaped_unit(std::string_view text, size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int value = 0;
  for (size_t k = 2; k < 6; ++k) {
    const int digit = hex_value(text[i + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<uint8_t>(c) >= 0x80) {
      char32_t code = 0;
      const size_t length = utf8::decode(text, i, code);
      if (length == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    if (!in_string) {
      in_string = c == '"';
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    const int unit = escaped_unit(text, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = escaped_unit(text, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 6;
      continue;
    }
    // Any other escape: copy the backslash and the escaped character together.
    out.append(text.substr(i, i + 1 < text.size() ? 2 : 1));
    i += 2;
  }
  return out;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// True for a whole JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view token) {
  size_t at = 0;
  const auto digits = [&] {
    const size_t from = at;
    while (at < token.size() && is_digit(token[at])) ++at;
    return at > from;
  };
  if (at < token.size() && token[at] == '-') ++at;
  if (at < token.size() && token[at] == '0')
    ++at;
  else if (!digits())
    return false;
  if (at < token.size() && token[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return at == token.size();
}

// The parser reads a number as a float when it has a fraction or an exponent, or when its
// digits do not fit 64 bits.
bool parsed_as_float(std::string_view token) {
  if (token.find_first_of(".eE") != std::string_view::npos) return true;
  const char* end = token.data() + token.size();
  if (token.front() == '-') {
    int64_t value = 0;
    return std::from_chars(token.data(), end, value).ec != std::errc();
  }
  uint64_t value = 0;
  return std::from_chars(token.data(), end, value).ec != std::errc();
}

// Beyond the largest double; a number too small for one reads as zero and is fine.
bool overflows_double(std::string_view token) {
  double value = 0;
  if (std::from_chars(token.data(), token.data() + token.size(), value).ec !=
      std::errc::result_out_of_range)
    return false;
  // Out of range either way: the decimal exponent of the leading digit tells which.
  const size_t mark = token.find_first_of("eE");
  const std::string_view mantissa = token.substr(0, mark);
  long exponent = 0;
  if (mark != std::string_view::npos) {
    std::string_view digits = token.substr(mark + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000L);
    if (negative) exponent = -exponent;
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const long lead =
      first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
  return lead + exponent > 0;
}

// A number too large for a double fails the whole message in the parser. Such tokens are
// written as 0.0 instead, and their places among the float tokens (counted from 0) are
// listed, so the parse can keep them as unreadable values. Empty when there are none.
std::vector<size_t> replace_overflowing(std::string_view text, std::string& rewritten) {
  std::vector<size_t> places;
  size_t floats = 0;
  size_t copied = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') in_string = false;
      i += c == '\\' ? 2 : 1;
      continue;
    }
    if (c == '"') {
      in_string = true;
      ++i;
      continue;
    }
    if (c != '-' && !is_digit(c)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '-' || text[end] == '+' ||
                                 text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
      ++end;
    const std::string_view token = text.substr(i, end - i);
    if (is_json_number(token) && parsed_as_float(token)) {
      if (overflows_double(token)) {
        rewritten.append(text.substr(copied, i - copied));
        rewritten += "0.0";
        copied = end;
        places.push_back(floats);
      }
      ++floats;
    }
    i = end;
  }
  if (!places.empty()) rewritten.append(text.substr(copied));
  return places;
}

// The parser's own tree builder, with the listed float tokens kept as binary values, a kind
// that no argument decoder or record reader accepts.
class UnreadableNumbers {
 public:
  using Dom = nlohmann::detail::json_sax_dom_callback_parser<Json>;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  UnreadableNumbers(Dom& dom, const std::vector<size_t>& places) : dom_(dom), places_(places) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& raw) {
    if (std::binary_search(places_.begin(), places_.end(), floats_++)) {
      binary_t unreadable;
      return dom_.binary(unreadable);
    }
    return dom_.number_float(value, raw);
  }
  bool string(string_t& value) { return dom_.string(value); }
  bool binary(binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return dom_.start_object(size); }
  bool key(string_t& value) { return dom_.key(value); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t size) { return dom_.start_array(size); }
  bool end_array() { return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  Dom& dom_;
  const std::vector<size_t>& places_;
  size_t floats_ = 0;
};

// Values nested deeper than any message needs are dropped while parsing, so no later copy
// of the message can recurse without bound.
bool shallow(int depth, Json::parse_event_t, Json&) {
  return depth <= kMaxMessageDepth;
}

Json parse_keeping(std::string_view text, const std::vector<size_t>& places) {
  if (places.empty()) return Json::parse(text, shallow, false);
  Json out;
  UnreadableNumbers::Dom dom(out, shallow, false);
  UnreadableNumbers handler(dom, places);
  Json::sax_parse(text, &handler);
  if (dom.is_errored()) return Json(Json::value_t::discarded);
  if (out.is_discarded()) out = nullptr;
  return out;
}

}  // namespace

bool parse_json_lenient(std::string_view text, Json& out) {
  std::string rewritten;
  const std::vector<size_t> places = replace_overflowing(text, rewritten);
  if (!places.empty()) text = rewritten;
  out = parse_keeping(text, places);
  if (!out.is_discarded()) return true;
  out = parse_keeping(sanitize(text), places);
  return !out.is_discarded();
}

}  // namespace plovarin
