#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"

namespace plovarin::templates {

// Reads the columns of the current row by their storage class: texts only from TEXT,
// integers only from INTEGER (a REAL, a text or a blob is refused), NULL only where the
// field is optional. The first refusal is kept as the row's failure; later reads return
// defaults, so a caller reads every column and then checks `failure()` once.
class RowColumns {
 public:
  explicit RowColumns(const db::Statement& stmt) : stmt_(stmt) {}

  std::string text(int index, const char* name);
  std::optional<std::string> optional_text(int index, const char* name);
  int64_t integer(int index, const char* name);
  std::optional<int64_t> optional_integer(int index, const char* name);
  // A number from a REAL or an INTEGER column.
  double number(int index, const char* name);

  const std::optional<std::string>& failure() const { return failure_; }

 private:
  bool expect(int index, const char* name, int storage_class, bool null_allowed);

  const db::Statement& stmt_;
  std::optional<std::string> failure_;
};

// The database layer's text for a query that found no row.
inline constexpr const char* kNoRows = "Query returned no rows";

}  // namespace plovarin::templates
