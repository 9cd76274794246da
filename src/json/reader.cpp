/*
 * Builds a flat tape of JSON events, either by parsing text through nlohmann's SAX interface or by
 * walking a value that is already parsed. A cursor then reads typed fields off that tape. Events
 * from text record the byte offset where they end, so faults can give a line and column. A parse
 * failure becomes a final Fault event on which the cursor stops. In both paths, containers nested
 * deeper than kRecordedDepth keep their start and end events but lose their contents. read_string,
 * read_unsigned and read_double peek at an event and check its kind and range before advancing, so
 * on failure the cursor stays where it was.
 */
#include "json/reader.hpp"

#include <iterator>

#include "json/writer.hpp"

namespace plovarin::json {
namespace {

// Containers deeper than this are recorded without their contents; records look three
// levels deep at most.
constexpr size_t kRecordedDepth = 8;

// Events made field by field: most fields stay at their defaults.
Event make(Kind kind) {
  Event event;
  event.kind = kind;
  return event;
}
// Used for strings, keys, floats (which keep their raw text) and faults.
Event make_text(Kind kind, std::string text) {
  Event event = make(kind);
  event.text = std::move(text);
  return event;
}

// A character iterator that tells the tape builder how far the parser has read.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // furthest points at a pointer shared with TapeBuilder. Each increment writes the new position
  // there, which is how the builder learns how far the parser has read at each callback.
  CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *furthest_ = at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Equality compares positions only, so the first and last iterators over the same text meet
  // exactly at its end.
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char** furthest_;
};

// Fills a tape from the SAX events of nlohmann's (iterative) parser.
class TapeBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // furthest is held by reference to the pointer the iterators move, so consumed() always gives
  // the latest position.
  TapeBuilder(Tape& tape, const char* begin, const char* const& furthest)
      : tape_(tape), begin_(begin), furthest_(furthest) {}

  bool null() { return scalar(make(Kind::Null)); }
  bool boolean(bool value) {
    Event event = make(Kind::Boolean);
    event.b = value;
    return scalar(std::move(event));
  }
  bool number_integer(number_integer_t value) {
    // Only a leading minus gives a signed number; "-0" is zero, as in a parsed value.
    if (value == 0) return number_unsigned(0);
    Event event = make(Kind::Signed);
    event.i = value;
    return number(std::move(event));
  }
  bool number_unsigned(number_unsigned_t value) {
    Event event = make(Kind::Unsigned);
    event.u = value;
    return number(std::move(event));
  }
  // The float keeps its raw text, so messages quote it as it was written: 2.50 is described as
  // floating point `2.50`, not 2.5. The raw text also lets read_unsigned spot integers too long
  // for 64 bits.
  bool number_float(number_float_t value, const string_t& raw) {
    Event event = make_text(Kind::Float, raw);
    event.d = value;
    return number(std::move(event));
  }
  bool string(string_t& value) { return scalar(make_text(Kind::String, value)); }
  // A binary value is recorded as null.
  bool binary(binary_t&) { return scalar(make(Kind::Null)); }
  bool key(string_t& value) { return scalar(make_text(Kind::Key, value)); }
  bool start_object(std::size_t) { return open(Kind::ObjectStart); }
  bool end_object() { return close(Kind::ObjectEnd); }
  bool start_array(std::size_t) { return open(Kind::ArrayStart); }
  bool end_array() { return close(Kind::ArrayEnd); }

  // Removes the exception's bracketed id and, for parse errors, the location prefix, then appends
  // the tape's own line and column. With the sample above, only "syntax error ..." remains.
  // Returning false stops the parse, so the Fault is the last event.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    std::string text = error.what();
    if (const size_t bracket = text.find("] "); bracket != std::string::npos)
      text.erase(0, bracket + 2);
    if (text.rfind("parse error", 0) == 0) {
      if (const size_t colon = text.find(": "); colon != std::string::npos)
        text.erase(0, colon + 2);
    }
    Event event = make(Kind::Fault);
    event.end = consumed();
    event.text = text + tape_.position(event.end);
    tape_.events.push_back(std::move(event));
    return false;
  }

 private:
  // The number of bytes read so far, which can be one past the token just reported.
  size_t consumed() const { return static_cast<size_t>(furthest_ - begin_); }

  bool scalar(Event event) {
    // Inside an elided container, scalars and keys are dropped but still accepted, so parsing goes
    // on to the end.
    if (eliding_from_ != 0) return true;
    event.end = consumed();
    tape_.events.push_back(std::move(event));
    return true;
  }
  // The lexer reads one character past a number; a number always ends in a digit.
  bool number(Event event) {
    if (eliding_from_ != 0) return true;
    size_t end = consumed();
    // For example, if consumed() is 4 for [12], begin_[3] is ], so end becomes 3. For a bare 12 at
    // the end of the text, consumed() is 2 and ends on a digit, so nothing is trimmed.
    if (end > 0 && (begin_[end - 1] < '0' || begin_[end - 1] > '9')) --end;
    event.end = end;
    tape_.events.push_back(std::move(event));
    return true;
  }
  bool open(Kind kind) {
    // depth_ counts every open container, recorded or not, so close can tell where elision began.
    ++depth_;
    if (eliding_from_ != 0) return true;
    // The container that first goes past kRecordedDepth, such as the ninth nested array, still
    // records its start, but its contents are dropped until its matching close.
    if (depth_ > kRecordedDepth) eliding_from_ = depth_;
    Event event = make(kind);
    event.end = consumed();
    tape_.events.push_back(std::move(event));
    return true;
  }
  bool close(Kind kind) {
    // The post-decrement gives the closing container's own depth. Only the close whose depth
    // equals eliding_from_ is recorded while eliding, and that close ends the elision.
    const size_t depth = depth_--;
    if (eliding_from_ != 0 && depth != eliding_from_) return true;
    eliding_from_ = 0;
    Event event = make(kind);
    event.end = consumed();
    tape_.events.push_back(std::move(event));
    return true;
  }

  Tape& tape_;
  const char* begin_;
  const char* const& furthest_;
  size_t depth_ = 0;
  size_t eliding_from_ = 0;  // depth of the container whose contents are not recorded
};

// peek returns this fault once past the last event, so a reader that runs off the tape sees a
// fault instead of reading out of bounds.
const Event& end_of_tape() {
  static const Event sentinel = make_text(Kind::Fault, "unexpected end of input");
  return sentinel;
}

}  // namespace

Tape Tape::from_text_view(std::string_view text) {
  Tape tape;
  tape.source = text;
  tape.from_text = true;
  // furthest starts at the first byte of the text. The builder holds it by reference and the
  // iterators move it as the parser reads.
  const char* furthest = text.data();
  TapeBuilder builder(tape, text.data(), furthest);
  CountingIterator first(text.data(), &furthest);
  CountingIterator last(text.data() + text.size(), &furthest);
  // Passing strict as true makes any content after the single value a parse error. Passing false
  // for comments makes comments a parse error too.
  Json::sax_parse(first, last, &builder, nlohmann::detail::input_format_t::json, true, false);
  return tape;
}

// Walks the value with an explicit stack instead of recursion. It emits the same event kinds as a
// parse, plus container sizes, but no offsets, because from_text stays false.
Tape Tape::from_value(const Json& value) {
  Tape tape;
  struct Frame {
    const Json* node;
    Json::const_iterator it;
  };
  std::vector<Frame> stack;
  const auto open = [&](const Json& v) {
    if (v.is_object() || v.is_array()) {
      const bool object = v.is_object();
      Event start = make(object ? Kind::ObjectStart : Kind::ArrayStart);
      start.size = v.size();
      tape.events.push_back(std::move(start));
      // When eight frames are already on the stack, the next container is emitted as a start and
      // end pair with nothing between, matching the ninth-level cutoff of the text path. Its start
      // still carries the full size.
      if (stack.size() + 1 > kRecordedDepth)
        tape.events.push_back(make(object ? Kind::ObjectEnd : Kind::ArrayEnd));
      else
        stack.push_back(Frame{&v, v.begin()});
      return;
    }
    switch (v.type()) {
      case Json::value_t::string:
        tape.events.push_back(make_text(Kind::String, v.get<std::string>()));
        return;
      case Json::value_t::boolean:
        tape.events.push_back(make(Kind::Boolean));
        tape.events.back().b = v.get<bool>();
        return;
      case Json::value_t::number_unsigned:
        tape.events.push_back(make(Kind::Unsigned));
        tape.events.back().u = v.get<uint64_t>();
        return;
      case Json::value_t::number_integer: {
        // A value built in code holds non-negative integers as signed ones; the parser would
        // have made them unsigned.
        const int64_t i = v.get<int64_t>();
        // Both i and u are set, so either field gives the value: 5 becomes Unsigned with u 5, and
        // -5 becomes Signed with i -5.
        tape.events.push_back(make(i >= 0 ? Kind::Unsigned : Kind::Signed));
        tape.events.back().i = i;
        tape.events.back().u = static_cast<uint64_t>(i);
        return;
      }
      case Json::value_t::number_float: {
        const double d = v.get<double>();
        // The text comes from format_double, so messages quote the value in that form.
        tape.events.push_back(make_text(Kind::Float, format_double(d)));
        tape.events.back().d = d;
        return;
      }
      case Json::value_t::binary:
        // Binary values become Unreadable, which describe reports as a number too large to read.
        tape.events.push_back(make(Kind::Unreadable));
        return;
      default:
        tape.events.push_back(make(Kind::Null));
        return;
    }
  };
  open(value);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.it == frame.node->end()) {
      tape.events.push_back(make(frame.node->is_object() ? Kind::ObjectEnd : Kind::ArrayEnd));
      stack.pop_back();
      continue;
    }
    if (frame.node->is_object()) tape.events.push_back(make_text(Kind::Key, frame.it.key()));
    const Json& child = *frame.it;
    ++frame.it;  // before `open`, which may grow the stack and move `frame`
    open(child);
  }
  return tape;
}

std::string Tape::position(size_t offset) const {
  if (!from_text) return "";
  offset = std::min(offset, source.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t k = 0; k < offset; ++k) {
    if (source[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// Out-of-range indices give the sentinel fault rather than reading past the events.
const Event& Cursor::peek() const {
  return index_ < tape_.events.size() ? tape_.events[index_] : end_of_tape();
}

const Event& Cursor::next() {
  const Event& event = peek();
  // next does not move past a Fault or past the end, so once a fault is reached, every later peek
  // and next return it.
  if (index_ < tape_.events.size() && event.kind != Kind::Fault) ++index_;
  return event;
}

// Faults on a tape built from a value get no position, because position() returns "" for it.
std::string Cursor::fault_at(const Event& at, const std::string& message) const {
  return message + tape_.position(at.end);
}

// Points at the next token after `after` by skipping whitespace and at most one comma, then
// reports its column counted from 1. For {"a":1, "b":2}, after the 1 this gives column 9, the
// quote that opens "b".
std::string Cursor::fault_before_next(const Event& after, const std::string& message) const {
  if (!tape_.from_text) return message;
  size_t at = after.end;
  const auto skip_space = [&] {
    while (at < tape_.source.size() && (tape_.source[at] == ' ' || tape_.source[at] == '\t' ||
                                        tape_.source[at] == '\n' || tape_.source[at] == '\r'))
      ++at;
  };
  skip_space();
  if (at < tape_.source.size() && tape_.source[at] == ',') ++at;
  skip_space();
  return message + tape_.position(std::min(at + 1, tape_.source.size()));
}

// Consumes one whole value. A scalar is a single event; a container runs until its matching end. A
// fault stops it, and the fault's text is passed back.
bool Cursor::skip_value(std::string& fault) {
  size_t depth = 0;
  do {
    const Event& event = next();
    switch (event.kind) {
      case Kind::Fault:
        fault = event.text;
        return false;
      case Kind::ObjectStart:
      case Kind::ArrayStart:
        ++depth;
        break;
      case Kind::ObjectEnd:
      case Kind::ArrayEnd:
        --depth;
        break;
      default:
        break;
    }
  } while (depth > 0);
  return true;
}

// Wording for messages about an event of the wrong kind. End and key events fall to the default.
std::string describe(const Event& event) {
  switch (event.kind) {
    case Kind::String:
      return "string " + dump_json(Json(event.text));
    case Kind::Unsigned:
      return "integer `" + std::to_string(event.u) + "`";
    case Kind::Signed:
      return "integer `" + std::to_string(event.i) + "`";
    case Kind::Float:
      return "floating point `" + event.text + "`";
    case Kind::Boolean:
      return std::string("boolean `") + (event.b ? "true" : "false") + "`";
    case Kind::Null:
      return "null";
    case Kind::Unreadable:
      return "number too large to read";
    case Kind::ArrayStart:
      return "sequence";
    case Kind::ObjectStart:
      return "map";
    default:
      return "end of value";
  }
}

std::string wrong_kind(const Cursor& cursor, const Event& event, const std::string& expected) {
  // A fault event already carries its full text and position, so it is passed on unchanged rather
  // than described as a wrong type.
  if (event.kind == Kind::Fault) return event.text;
  return cursor.fault_at(event, "invalid type: " + describe(event) + ", expected " + expected);
}

// A key event is also refused here, even though it carries text.
bool read_string(Cursor& cursor, std::string& out, std::string& fault) {
  const Event& event = cursor.peek();
  if (event.kind != Kind::String) {
    fault = wrong_kind(cursor, event, "a string");
    return false;
  }
  out = cursor.next().text;
  return true;
}

// A JSON null clears out; any other kind must be a string.
bool read_optional_string(Cursor& cursor, std::optional<std::string>& out, std::string& fault) {
  if (cursor.peek().kind == Kind::Null) {
    cursor.next();
    out.reset();
    return true;
  }
  std::string value;
  if (!read_string(cursor, value, fault)) return false;
  out = std::move(value);
  return true;
}

// With max 255, a value of 300 fails as "invalid value: integer `300`, expected " followed by
// width and the position. Any negative integer fails the same way.
bool read_unsigned(Cursor& cursor, uint64_t max, const char* width, uint64_t& out,
                   std::string& fault) {
  const Event& event = cursor.peek();
  const auto out_of_range = [&](const std::string& digits) {
    fault = cursor.fault_at(event, "invalid value: integer `" + digits + "`, expected " + width);
    return false;
  };
  switch (event.kind) {
    case Kind::Unsigned:
      if (event.u > max) return out_of_range(std::to_string(event.u));
      out = cursor.next().u;
      return true;
    case Kind::Signed:
      return out_of_range(std::to_string(event.i));
    case Kind::Float:
      // Digits beyond 64 bits come as a float; written without fraction or exponent they are
      // still an integer, just out of range.
      if (!event.text.empty() && event.text.find_first_of(".eE") == std::string::npos &&
          cursor.from_text())
        return out_of_range(event.text);
      [[fallthrough]];
    default:
      fault = wrong_kind(cursor, event, width);
      return false;
  }
}

// Accepts all three number kinds. Integers above 2^53 can lose precision when converted to double.
bool read_double(Cursor& cursor, double& out, std::string& fault) {
  const Event& event = cursor.peek();
  switch (event.kind) {
    case Kind::Unsigned:
      out = static_cast<double>(cursor.next().u);
      return true;
    case Kind::Signed:
      out = static_cast<double>(cursor.next().i);
      return true;
    case Kind::Float:
      out = cursor.next().d;
      return true;
    default:
      fault = wrong_kind(cursor, event, "f64");
      return false;
  }
}

bool read_string_list(Cursor& cursor, std::vector<std::string>& out, std::string& fault) {
  return read_list<std::string>(cursor, out, read_string, fault);
}

// Counts the top-level elements of a JSON array text without reading them; [1,[2,3],{}] gives 3.
// The result is nullopt when the text is not an array, when the tape faults, or when the tape does
// not end at the closing bracket.
std::optional<size_t> array_length(std::string_view text) {
  const Tape tape = Tape::from_text_view(text);
  Cursor cursor(tape);
  if (cursor.peek().kind != Kind::ArrayStart) return std::nullopt;
  cursor.next();
  size_t count = 0;
  std::string fault;
  while (cursor.peek().kind != Kind::ArrayEnd) {
    if (!cursor.skip_value(fault)) return std::nullopt;
    ++count;
  }
  cursor.next();
  if (!cursor.at_end()) return std::nullopt;
  return count;
}

}  // namespace plovarin::json
