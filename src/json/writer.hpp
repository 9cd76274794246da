#pragma once

#include <optional>
#include <string>

#include "lib/json.hpp"

namespace plovarin::json {

// The shortest decimal text that reads back to `value`. Whole values keep one decimal place
// ("10.0"); plain notation for magnitudes from 0.00001 up to below 1e16, exponent notation
// ("1e16", "1.5e-7") outside; "null" for values that are not finite.
std::string format_double(double value);

// A 32-bit float as the JSON number with its own shortest digits (33.333332, not
// 33.33333206176758); null when it is not finite.
Json float32_value(float value);

// The value, or null when there is none.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// No white space outside strings.
std::string write_compact(const Json& value);

// Two spaces of indent per level, ": " after keys, empty arrays and objects as "[]" and "{}",
// no newline at the end.
std::string write_pretty(const Json& value);

}  // namespace plovarin::json
