/*
 * Implements the checked column reads of RowColumns. Every read goes through expect, which
 * compares the column's SQLite storage class with the one wanted. The first mismatch is recorded
 * as text naming the class found, the index and the column name.
 */
#include "commands/templates/row_columns.hpp"

namespace plovarin::templates {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

// Returns true only when the column may be read. A NULL in an optional field returns false without
// recording a failure, which the optional readers turn into nullopt. Once failure_ is set, every
// call returns false, so all later reads give defaults.
bool RowColumns::expect(int index, const char* name, int storage_class, bool null_allowed) {
  if (failure_) return false;
  const int type = stmt_.column_type(index);
  if (type == storage_class) return true;
  if (type == SQLITE_NULL && null_allowed) return false;
  // For example, a REAL found at index 4 under the name tcp_port gives "Invalid column type Real
  // at index 4, name tcp_port".
  failure_ = std::string("Invalid column type ") + storage_class_name(type) + " at index " +
             std::to_string(index) + ", name " + name;
  return false;
}

std::string RowColumns::text(int index, const char* name) {
  return expect(index, name, SQLITE_TEXT, false) ? stmt_.column_text(index) : std::string();
}

std::optional<std::string> RowColumns::optional_text(int index, const char* name) {
  if (!expect(index, name, SQLITE_TEXT, true)) return std::nullopt;
  return stmt_.column_text(index);
}

int64_t RowColumns::integer(int index, const char* name) {
  return expect(index, name, SQLITE_INTEGER, false) ? stmt_.column_int64(index) : 0;
}

std::optional<int64_t> RowColumns::optional_integer(int index, const char* name) {
  if (!expect(index, name, SQLITE_INTEGER, true)) return std::nullopt;
  return stmt_.column_int64(index);
}

// An INTEGER is accepted directly as a double. Anything else goes through expect for FLOAT, so a
// NULL fails here too.
double RowColumns::number(int index, const char* name) {
  if (!failure_ && stmt_.column_type(index) == SQLITE_INTEGER)
    return static_cast<double>(stmt_.column_int64(index));
  return expect(index, name, SQLITE_FLOAT, false) ? stmt_.column_double(index) : 0;
}

}  // namespace plovarin::templates
