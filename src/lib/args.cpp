/*
 * Decodes one command's JSON arguments into typed values. Each getter first finds its value
 * through required or optional, then passes it to a decoding helper that calls refuse when the
 * value has the wrong kind or range. refuse keeps only the first message, and required and
 * optional return null once a refusal exists, so every later getter yields nullopt without
 * overwriting that first message. decode_unsigned is shared by the single-value getters and the
 * list decoder.
 */
#include "lib/args.hpp"

#include <limits>

namespace plovarin {
namespace {

// Names a value's kind for problem texts; the binary type is described as a number too large to
// read.
std::string kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::number_float:
      return "a number with a fraction or exponent";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::binary:
      return "a number too large to read";
    default:
      return "an unsupported value";
  }
}

}  // namespace

std::optional<uint64_t> decode_unsigned(const Json& value, uint64_t max, std::string& problem) {
  // The unsigned check comes first because the library also reports unsigned numbers as integers;
  // the signed branch then sees only stored negatives or signed values.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v <= max) return v;
    problem = "integer " + std::to_string(v) + " out of range 0 to " + std::to_string(max);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v >= 0 && static_cast<uint64_t>(v) <= max) return static_cast<uint64_t>(v);
    // For -3 with max 255 this gives "integer -3 out of range 0 to 255".
    problem = "integer " + std::to_string(v) + " out of range 0 to " + std::to_string(max);
    return std::nullopt;
  }
  // A float such as 7.0 is refused here even when whole, since only the integer types are
  // accepted.
  problem = "expected an integer from 0 to " + std::to_string(max) + ", got " + kind_of(value);
  return std::nullopt;
}

Args::Args(std::string command, const Json* args) : command_(std::move(command)), args_(args) {}

void Args::refuse(const char* key, const std::string& problem) {
  if (refusal_) return;
  // Later problems are dropped, so the message always names the first failing key.
  refusal_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + problem;
}

const Json* Args::required(const char* key) {
  if (refusal_) return nullptr;
  if (!args_) {
    refuse(key, "the call carried a raw payload, not JSON arguments");
    return nullptr;
  }
  // Arguments that are not an object are treated as missing every key.
  if (args_->is_object()) {
    const auto it = args_->find(key);
    if (it != args_->end()) return &*it;
  }
  refuse(key, std::string("missing required key ") + key);
  return nullptr;
}

const Json* Args::optional(const char* key) {
  if (refusal_) return nullptr;
  if (!args_) {
    refuse(key, "the call carried a raw payload, not JSON arguments");
    return nullptr;
  }
  // Unlike required, a non-object leaves optional keys absent without refusing.
  if (!args_->is_object()) return nullptr;
  const auto it = args_->find(key);
  if (it == args_->end() || it->is_null()) return nullptr;
  return &*it;
}

template <class T>
std::optional<T> Args::unsigned_value(const char* key, const Json* value, uint64_t max,
                                      const char* type) {
  // A null value means missing or already refused; the refusal was recorded by the lookup.
  if (!value) return std::nullopt;
  std::string problem;
  const auto v = decode_unsigned(*value, max, problem);
  if (!v) {
    // The type is appended, e.g. "integer 300 out of range 0 to 255 (u8)"; the cast below cannot
    // truncate because v is at most max.
    refuse(key, problem + " (" + type + ")");
    return std::nullopt;
  }
  return static_cast<T>(*v);
}

std::optional<int64_t> Args::signed_value(const char* key, const Json* value) {
  if (!value) return std::nullopt;
  // Only stored signed values pass here, because the library counts unsigned values as integers
  // too.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<int64_t>();
  if (value->is_number_unsigned()) {
    const uint64_t v = value->get<uint64_t>();
    // Unsigned values up to the largest i64 are accepted; 2^63 and above are refused.
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return static_cast<int64_t>(v);
    refuse(key, "integer " + std::to_string(v) + " out of range for i64");
    return std::nullopt;
  }
  refuse(key, "expected an integer (i64), got " + kind_of(*value));
  return std::nullopt;
}

std::optional<std::string> Args::text_value(const char* key, const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  refuse(key, "expected a string, got " + kind_of(*value));
  return std::nullopt;
}

std::optional<std::string> Args::text(const char* key) {
  return text_value(key, required(key));
}
std::optional<uint8_t> Args::u8(const char* key) {
  return unsigned_value<uint8_t>(key, required(key), 0xFF, "u8");
}
std::optional<uint16_t> Args::u16(const char* key) {
  return unsigned_value<uint16_t>(key, required(key), 0xFFFF, "u16");
}
std::optional<uint32_t> Args::u32(const char* key) {
  return unsigned_value<uint32_t>(key, required(key), 0xFFFFFFFF, "u32");
}
std::optional<int64_t> Args::i64(const char* key) {
  return signed_value(key, required(key));
}

std::optional<bool> Args::boolean(const char* key) {
  const Json* value = required(key);
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  refuse(key, "expected a boolean, got " + kind_of(*value));
  return std::nullopt;
}

std::optional<std::vector<bool>> Args::bool_list(const char* key) {
  const Json* value = required(key);
  if (!value) return std::nullopt;
  if (!value->is_array()) {
    refuse(key, "expected an array of booleans, got " + kind_of(*value));
    return std::nullopt;
  }
  std::vector<bool> out;
  out.reserve(value->size());
  // Stops at the first non-boolean element and reports its index; out is discarded then.
  for (size_t i = 0; i < value->size(); ++i) {
    const Json& element = (*value)[i];
    if (!element.is_boolean()) {
      refuse(key, "element " + std::to_string(i) + ": expected a boolean, got " + kind_of(element));
      return std::nullopt;
    }
    out.push_back(element.get<bool>());
  }
  return out;
}

namespace {
template <class T>
std::optional<std::vector<T>> unsigned_list(Args& args, const char* key, const Json* value,
                                            uint64_t max, const char* type) {
  if (!value) return std::nullopt;
  if (!value->is_array()) {
    // Lives outside the class, so it reports through the public refuse.
    args.refuse(key, std::string("expected an array of ") + type + ", got " + kind_of(*value));
    return std::nullopt;
  }
  std::vector<T> out;
  out.reserve(value->size());
  for (size_t i = 0; i < value->size(); ++i) {
    std::string problem;
    const auto v = decode_unsigned((*value)[i], max, problem);
    if (!v) {
      // For [1, 70000] as u16 this gives "element 1: integer 70000 out of range 0 to 65535 (u16)".
      args.refuse(key, "element " + std::to_string(i) + ": " + problem + " (" + type + ")");
      return std::nullopt;
    }
    out.push_back(static_cast<T>(*v));
  }
  return out;
}
}  // namespace

std::optional<std::vector<uint8_t>> Args::u8_list(const char* key) {
  return unsigned_list<uint8_t>(*this, key, required(key), 0xFF, "u8");
}
std::optional<std::vector<uint16_t>> Args::u16_list(const char* key) {
  return unsigned_list<uint16_t>(*this, key, required(key), 0xFFFF, "u16");
}

// An absent or null key gives nullopt without a refusal; a present value of the wrong kind is
// still refused.
std::optional<std::string> Args::optional_text(const char* key) {
  return text_value(key, optional(key));
}
std::optional<int64_t> Args::optional_i64(const char* key) {
  return signed_value(key, optional(key));
}
std::optional<uint32_t> Args::optional_u32(const char* key) {
  return unsigned_value<uint32_t>(key, optional(key), 0xFFFFFFFF, "u32");
}

}  // namespace plovarin
