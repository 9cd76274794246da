#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace plovarin {

// Key order as written, integers kept apart from floats.
using Json = nlohmann::ordered_json;

// Compact JSON text; invalid UTF-8 in strings is replaced, never thrown.
inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Deepest nesting of arrays and objects kept by `parse_json_lenient`.
constexpr int kMaxMessageDepth = 128;

// Parses a JSON text; raw invalid UTF-8 and escaped lone surrogates are replaced by U+FFFD
// rather than failing the whole message; values nested deeper than kMaxMessageDepth are
// left out. A number too large for a double (1e400) is kept as a binary value, a kind that no
// argument decoder or record reader accepts, so the call is refused naming its key. Returns
// false when the text is no JSON at all.
bool parse_json_lenient(std::string_view text, Json& out);

}  // namespace plovarin
