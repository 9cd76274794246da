#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.hpp"

namespace plovarin {

// Strict decoding of one command's arguments. Getters are called in the order of the
// command's arguments; the first refusal is kept and later getters return defaults, so a
// handler decodes everything and then checks `refusal()` once.
class Args {
 public:
  // `args` is null when the call carried a raw payload instead of JSON.
  Args(std::string command, const Json* args);

  std::optional<std::string> text(const char* key);
  std::optional<uint8_t> u8(const char* key);
  std::optional<uint16_t> u16(const char* key);
  std::optional<uint32_t> u32(const char* key);
  std::optional<int64_t> i64(const char* key);
  std::optional<bool> boolean(const char* key);
  std::optional<std::vector<bool>> bool_list(const char* key);
  std::optional<std::vector<uint8_t>> u8_list(const char* key);
  std::optional<std::vector<uint16_t>> u16_list(const char* key);

  // Optional arguments: a missing key or null is absent (nullopt), else decoded strictly.
  std::optional<std::string> optional_text(const char* key);
  std::optional<int64_t> optional_i64(const char* key);
  std::optional<uint32_t> optional_u32(const char* key);

  // A record argument read by its own reader, which returns the value or its fault text.
  template <class T>
  std::optional<T> record(const char* key,
                          const std::function<std::optional<T>(const Json&, std::string&)>& read) {
    const Json* value = required(key);
    if (!value) return std::nullopt;
    std::string fault;
    auto result = read(*value, fault);
    if (!result) refuse(key, fault);
    return result;
  }

  // Looks up a required key; refuses when missing. Null when refused already.
  const Json* required(const char* key);
  // Looks up an optional key; null when missing, null-valued or refused already.
  const Json* optional(const char* key);
  void refuse(const char* key, const std::string& problem);

  const std::optional<std::string>& refusal() const { return refusal_; }
  const std::string& command() const { return command_; }

 private:
  template <class T>
  std::optional<T> unsigned_value(const char* key, const Json* value, uint64_t max,
                                  const char* type);
  std::optional<int64_t> signed_value(const char* key, const Json* value);
  std::optional<std::string> text_value(const char* key, const Json* value);

  std::string command_;
  const Json* args_;
  std::optional<std::string> refusal_;
};

// Decodes one JSON value as an unsigned integer of at most `max`; the problem text on failure.
std::optional<uint64_t> decode_unsigned(const Json& value, uint64_t max, std::string& problem);

}  // namespace plovarin
