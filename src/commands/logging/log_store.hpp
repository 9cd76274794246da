#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/logging/export_text.hpp"
#include "commands/logging/log_records.hpp"
#include "commands/logging/register_config.hpp"
#include "commands/logging/sample_value.hpp"
#include "db/db_state.hpp"
#include "lib/managed_state.hpp"

// The statements of the log tables. Each function takes the database lock for its one group
// of statements and releases it before it returns; failures read "DB error: " and SQLite's
// text.
namespace plovarin::logging {

using DbHandle = Guarded<db::DbState>;

std::optional<std::string> insert_session(DbHandle& db, const std::string& id,
                                          const std::string& name, int64_t start_time,
                                          const std::string& connection_info);

// One sample read in a polling round.
struct RoundSample {
  const RegisterConfig* reg;
  SampleValue value;
};

// Stores the samples of one round, which share its timestamp, in one transaction: a commit
// per sample would cost a disk flush each. A sample whose row is refused (a NaN value by the
// NOT NULL column) is left out; the others are kept.
void insert_round(DbHandle& db, const std::string& session_id, int64_t timestamp,
                  const std::vector<RoundSample>& samples);

// Writes the end time; a session that is gone is no error.
void finish_session(DbHandle& db, const std::string& id, int64_t end_time);

// Every session, newest start first, with its count of stored samples.
std::variant<std::vector<LogSession>, std::string> list_sessions(DbHandle& db);

// Samples of one session in time order; both bounds inclusive; no limit when none is given.
struct LogQuery {
  std::string session_id;
  std::optional<int64_t> start_time;
  std::optional<int64_t> end_time;
  std::optional<uint32_t> limit;
};

// The statement text of a query: the bounds take parameters from ?2 in order.
std::string log_query_sql(const LogQuery& query);

// Rows that do not convert are left out; a failure while the rows are read fails the query.
std::variant<std::vector<LogEntry>, std::string> query_entries(DbHandle& db, const LogQuery& query);

// Every sample of a session in time order, in the export's compact form.
std::variant<SampleTable, std::string> query_samples(DbHandle& db, const std::string& session_id);

// Removes the samples, then the session row; a missing id is no error.
std::optional<std::string> delete_session(DbHandle& db, const std::string& id);

}  // namespace plovarin::logging
