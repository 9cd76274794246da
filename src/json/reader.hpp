#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/json.hpp"

namespace plovarin::json {

// Strict record readers. A JSON text or an already parsed value is first flattened into a
// tape of events; record readers then pull from the tape. Both the text and the value go
// through the same record rules, so a record has one reader whatever its source.
//
// Containers nested deeper than a record ever looks are kept on the tape as an empty pair
// (their contents are checked by the parser but not recorded), so any nesting depth is
// read or skipped in bounded memory and without recursion.

enum class Kind : uint8_t {
  ObjectStart,
  ObjectEnd,
  ArrayStart,
  ArrayEnd,
  Key,
  String,
  Unsigned,
  Signed,
  Float,
  Boolean,
  Null,
  Unreadable,  // a number too large to read, in a parsed message
  Fault,       // a parse fault; always the last event of a tape
};

struct Event {
  Kind kind = Kind::Null;
  std::string text;  // key or string; raw number text of a float read from text; fault text
  uint64_t u = 0;    // Unsigned
  int64_t i = 0;     // Signed
  double d = 0;      // Float
  bool b = false;    // Boolean
  size_t size = 0;   // element count of an ArrayStart made from a parsed value
  size_t end = 0;    // offset just past the token (text tapes only)
};

struct Tape {
  std::vector<Event> events;
  std::string_view source;  // empty view and no positions for a tape made from a value
  bool from_text = false;

  static Tape from_text_view(std::string_view text);
  static Tape from_value(const Json& value);

  // " at line L column C" for the character just before `offset`; empty for value tapes.
  std::string position(size_t offset) const;
};

// Pulls events from a tape.
class Cursor {
 public:
  explicit Cursor(const Tape& tape) : tape_(tape) {}

  // The tape always holds one complete value or ends in a fault, so readers that follow the
  // value's structure never run past the end; a sentinel fault guards the rest.
  const Event& peek() const;
  const Event& next();
  bool at_end() const { return index_ >= tape_.events.size(); }
  bool from_text() const { return tape_.from_text; }
  const Event* previous() const { return index_ > 0 ? &tape_.events[index_ - 1] : nullptr; }

  // The fault text with the position of `at` appended when reading text.
  std::string fault_at(const Event& at, const std::string& message) const;
  // The fault text positioned at the first character of the value that follows `after`.
  std::string fault_before_next(const Event& after, const std::string& message) const;

  // Skips one whole value, however deeply nested; false with the fault when it holds one.
  bool skip_value(std::string& fault);

 private:
  const Tape& tape_;
  size_t index_ = 0;
};

// What a value is, as fault texts name it: string "x", integer `7`, map, sequence, ...
std::string describe(const Event& event);
// "invalid type: {found}, expected {expected}" at the event (a parse fault passes through).
std::string wrong_kind(const Cursor& cursor, const Event& event, const std::string& expected);

bool read_string(Cursor& cursor, std::string& out, std::string& fault);
bool read_optional_string(Cursor& cursor, std::optional<std::string>& out, std::string& fault);
// An integer written without fraction or exponent, at most `max`; `width` names it ("u16").
bool read_unsigned(Cursor& cursor, uint64_t max, const char* width, uint64_t& out,
                   std::string& fault);
bool read_double(Cursor& cursor, double& out, std::string& fault);

// An unsigned integer that fits `T`: uint8_t ("u8"), uint16_t ("u16") or uint32_t ("u32").
template <class T>
bool read_uint(Cursor& cursor, T& out, std::string& fault) {
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> ||
                std::is_same_v<T, uint32_t>);
  constexpr const char* width = sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : "u32";
  uint64_t v = 0;
  if (!read_unsigned(cursor, std::numeric_limits<T>::max(), width, v, fault)) return false;
  out = static_cast<T>(v);
  return true;
}

// Null gives an absent value; anything else is read as the integer.
template <class T>
bool read_optional_uint(Cursor& cursor, std::optional<T>& out, std::string& fault) {
  if (cursor.peek().kind == Kind::Null) {
    cursor.next();
    out.reset();
    return true;
  }
  T value{};
  if (!read_uint<T>(cursor, value, fault)) return false;
  out = value;
  return true;
}

// A JSON array whose elements are each read by `read`.
template <class T>
bool read_list(Cursor& cursor, std::vector<T>& out, bool (*read)(Cursor&, T&, std::string&),
               std::string& fault) {
  const Event& start = cursor.peek();
  if (start.kind != Kind::ArrayStart) {
    fault = wrong_kind(cursor, start, "a sequence");
    return false;
  }
  cursor.next();
  std::vector<T> items;
  while (cursor.peek().kind != Kind::ArrayEnd) {
    T item{};
    if (!read(cursor, item, fault)) return false;
    items.push_back(std::move(item));
  }
  cursor.next();
  out = std::move(items);
  return true;
}

bool read_string_list(Cursor& cursor, std::vector<std::string>& out, std::string& fault);

// One field of a record: its key, whether an object must hold it, and how its value is read.
template <class T>
struct Field {
  const char* key;
  bool required;
  bool (*read)(Cursor&, T&, std::string&);
};

// Reads a record as an object (keys in any order, unknown keys skipped, each key at most
// once, required keys present) or as an array of exactly the fields in table order.
template <class T, size_t N>
bool read_record(Cursor& cursor, const char* name, const std::array<Field<T>, N>& fields, T& out,
                 std::string& fault) {
  const std::string expected = std::string("struct ") + name;
  const Event& start = cursor.peek();
  if (start.kind == Kind::ObjectStart) {
    cursor.next();
    std::array<bool, N> seen{};
    T record{};
    while (true) {
      const Event& event = cursor.next();
      if (event.kind == Kind::Fault) {
        fault = event.text;
        return false;
      }
      if (event.kind == Kind::ObjectEnd) {
        for (size_t k = 0; k < N; ++k) {
          if (fields[k].required && !seen[k]) {
            fault = cursor.fault_at(event, std::string("missing field `") + fields[k].key + "`");
            return false;
          }
        }
        out = std::move(record);
        return true;
      }
      // The event is a key.
      size_t match = N;
      for (size_t k = 0; k < N; ++k) {
        if (event.text == fields[k].key) {
          match = k;
          break;
        }
      }
      if (match == N) {
        if (!cursor.skip_value(fault)) return false;
        continue;
      }
      if (seen[match]) {
        fault = cursor.fault_at(event, std::string("duplicate field `") + fields[match].key + "`");
        return false;
      }
      seen[match] = true;
      if (!fields[match].read(cursor, record, fault)) return false;
    }
  }
  if (start.kind == Kind::ArrayStart) {
    const size_t length = start.size;
    cursor.next();
    T record{};
    for (size_t k = 0; k < N; ++k) {
      const Event& event = cursor.peek();
      if (event.kind == Kind::ArrayEnd) {
        fault = cursor.fault_at(event, "invalid length " + std::to_string(k) + ", expected " +
                                           expected + " with " + std::to_string(N) + " elements");
        return false;
      }
      if (!fields[k].read(cursor, record, fault)) return false;
    }
    const Event& after = cursor.peek();
    if (after.kind == Kind::Fault) {
      fault = after.text;
      return false;
    }
    if (after.kind != Kind::ArrayEnd) {
      fault =
          cursor.from_text()
              ? cursor.fault_before_next(*cursor.previous(), "trailing characters")
              : "invalid length " + std::to_string(length) + ", expected fewer elements in array";
      return false;
    }
    cursor.next();
    out = std::move(record);
    return true;
  }
  fault = wrong_kind(cursor, start, expected);
  return false;
}

// Runs a reader over a whole JSON text: white space may surround the value, nothing else.
template <class T>
std::optional<T> read_text(std::string_view text, bool (*read)(Cursor&, T&, std::string&),
                           std::string& fault) {
  const Tape tape = Tape::from_text_view(text);
  Cursor cursor(tape);
  T value{};
  if (!read(cursor, value, fault)) return std::nullopt;
  if (!cursor.at_end()) {
    // Only a parse fault (such as a second value) can follow a complete value.
    fault = cursor.peek().text;
    return std::nullopt;
  }
  return value;
}

// Runs a reader over a value that has been parsed already.
template <class T>
std::optional<T> read_value(const Json& json, bool (*read)(Cursor&, T&, std::string&),
                            std::string& fault) {
  const Tape tape = Tape::from_value(json);
  Cursor cursor(tape);
  T value{};
  if (!read(cursor, value, fault)) return std::nullopt;
  return value;
}

// Number of elements of a JSON text that is an array, whatever they hold; nullopt otherwise.
std::optional<size_t> array_length(std::string_view text);

}  // namespace plovarin::json
