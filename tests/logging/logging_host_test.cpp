// Logging sessions through the whole back end: diagnostics-host on a pipe with its events,
// the pymodbus peer on loopback, and the database file read back as another program would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "../connection/harness.hpp"
#include "db/database.hpp"

namespace plovarin::logging {
namespace {

using connection::testing::Child;
using connection::testing::ModbusPeer;
using connection::testing::TempDir;
using namespace std::chrono_literals;

// Spawns diagnostics-host from the build directory with its own temporary data directory and
// subscribes to log_data_point events as handler 1. Events then share the pipe with replies. data_
// is declared before host_, so the directory exists when the child starts.
class LogHost : public ::testing::Test {
 protected:
  LogHost()
      : host_(Child::spawn({std::string(PLOVARIN_BINARY_DIR) + "/diagnostics-host", "--data-dir",
                            data_.path().string()})) {
    call("plugin:event|listen", {{"event", "log_data_point"}, {"handler", 1}});
  }

  // One call, answered within 20 s; events read meanwhile are kept.
  Json call(const std::string& cmd, const Json& args = Json::object()) {
    // Each call gets a fresh id, so its reply can be picked out. Lines carrying another id are
    // skipped.
    const int id = next_id_++;
    host_->write_line(dump_json({{"id", id}, {"cmd", cmd}, {"args", args}}));
    // The loop is bounded both by 100,000 lines and by a 20 s wait for each line. A missing line
    // ends it with the error object below.
    for (int lines = 0; lines < 100'000; ++lines) {
      const auto line = host_->read_line(20s);
      if (!line) break;
      Json message = Json::parse(*line);
      // Events arrive interleaved with replies. Their payloads are collected rather than dropped,
      // so later checks can see them.
      if (message.contains("event")) {
        events_.push_back(message["payload"]);
      } else if (message.value("id", -1) == id) {
        // Removing the id lets a reply compare equal to a plain object with only ok or err.
        message.erase("id");
        return message;
      }
    }
    return {{"err", "no reply from the host"}};
  }

  Json ok(const std::string& cmd, const Json& args = Json::object()) {
    const Json reply = call(cmd, args);
    EXPECT_TRUE(reply.contains("ok")) << cmd << ": " << reply.dump();
    // Returns the ok value, or null after recording a failure when the call did not succeed.
    return reply.value("ok", Json());
  }

  // Reads events until `done` holds or `limit` passes; false on time-out.
  bool wait_events(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      // The remaining time is recomputed on each pass, so the whole wait stays within limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const auto line = host_->read_line(left);
      // A missing line ends the wait, and the result is whatever done says at that point.
      if (!line) return done();
      const Json message = Json::parse(*line);
      if (message.contains("event")) events_.push_back(message["payload"]);
    }
    return true;
  }
  // Takes in whatever events arrive during `span`.
  void drain(std::chrono::milliseconds span) {
    // A condition that never holds makes wait_events read for the whole span.
    wait_events([] { return false; }, span);
  }

  // Filters the collected events by session_id, keeping their arrival order.
  std::vector<Json> events_of(const std::string& session) const {
    std::vector<Json> out;
    for (const Json& event : events_)
      if (event["session_id"] == session) out.push_back(event);
    return out;
  }

  std::string connect(uint16_t port) {
    // Returns the connection id taken from the ok value.
    return ok("connect_tcp", {{"ip", "127.0.0.1"}, {"port", port}, {"slaveId", 1}});
  }

  std::string start(const std::string& link, const Json& registers, int interval_ms,
                    const std::string& name = "test") {
    const Json reply = call("start_logging", {{"connectionId", link},
                                              {"registers", registers},
                                              {"intervalMs", interval_ms},
                                              {"sessionName", name}});
    EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    // Returns an empty string when the start was refused.
    return reply.value("ok", "");
  }

  // Finds one session through list_log_sessions, or returns null when it is absent, for example
  // after deletion.
  Json session(const std::string& id) {
    for (const Json& s : ok("list_log_sessions"))
      if (s["id"] == id) return s;
    return nullptr;
  }

  // Waits (bounded) until the task of a stopped session has written its end time.
  Json ended(const std::string& id) {
    // Polls up to 100 times at 50 ms, about 5 s. It stops early once the session is gone or has an
    // end time.
    for (int i = 0; i < 100; ++i) {
      Json s = session(id);
      if (!s.is_object() || !s["end_time"].is_null()) return s;
      std::this_thread::sleep_for(50ms);
    }
    return session(id);
  }

  // The stored rows of a session in insertion order, read through a connection of our own.
  std::vector<std::vector<int64_t>> stored(const std::string& id) {
    std::string error;
    auto db =
        db::Database::open((data_.path() / "diagnostics.db").string(), SQLITE_OPEN_READONLY, error);
    EXPECT_TRUE(db) << error;
    if (!db) return {};
    // The host may hold the database lock while this connection reads. The 5 s busy timeout waits
    // for the lock instead of failing at once.
    sqlite3_busy_timeout(db->handle(), 5000);
    db::Statement stmt = db->prepare(
        "SELECT timestamp, address, raw_value FROM log_data WHERE session_id = ?1 ORDER BY rowid",
        error);
    stmt.bind_text(1, id);
    std::vector<std::vector<int64_t>> rows;
    while (stmt.step() == SQLITE_ROW)
      rows.push_back({stmt.column_int64(0), stmt.column_int64(1), stmt.column_int64(2)});
    return rows;
  }

  TempDir data_;
  std::unique_ptr<Child> host_;
  std::vector<Json> events_;
  int next_id_ = 1;
};

Json reg(int address, int fc, const std::string& type, const std::string& label) {
  return {{"address", address}, {"function_code", fc}, {"data_type", type}, {"label", label}};
}

TEST_F(LogHost, ASessionLogsRoundsThatShareOneTimestampUntilItIsStopped) {
  auto peer = ModbusPeer::tcp(R"({"holding": {"10": 11, "20": 22}})");
  const std::string link = connect(peer->port());
  const std::string id =
      start(link, Json::array({reg(10, 3, "UInt16", "a"), reg(20, 3, "UInt16", "b")}), 100);
  // The session id has the length of a 36-character hyphenated identifier, the same form as the
  // unknown id used further down.
  ASSERT_EQ(id.size(), 36u);
  ASSERT_TRUE(wait_events([&] { return events_of(id).size() >= 8; }));
  // While the session runs, it has no end time.
  EXPECT_TRUE(session(id)["end_time"].is_null());
  EXPECT_EQ(ok("stop_logging", {{"sessionId", id}}), nullptr);
  const Json finished = ended(id);
  ASSERT_FALSE(finished["end_time"].is_null()) << finished.dump();
  EXPECT_EQ(finished["connection_info"], "TCP 127.0.0.1:" + std::to_string(peer->port()));
  EXPECT_EQ(finished["name"], "test");

  const auto rows = stored(id);
  ASSERT_GE(rows.size(), 8u);
  // Two registers are read per round, so a whole number of rounds gives an even row count.
  ASSERT_EQ(rows.size() % 2, 0u);
  EXPECT_EQ(finished["record_count"], rows.size());
  for (size_t i = 0; i + 1 < rows.size(); i += 2) {
    EXPECT_EQ(rows[i][0], rows[i + 1][0]);  // one timestamp per round, the first register first
    EXPECT_EQ((std::vector<int64_t>{rows[i][1], rows[i][2], rows[i + 1][1], rows[i + 1][2]}),
              (std::vector<int64_t>{10, 11, 20, 22}));
    if (i >= 2) {
      // Consecutive rounds are at least the 100 ms interval apart.
      EXPECT_GE(rows[i][0] - rows[i - 2][0], 100);
    }
  }
  const auto events = events_of(id);
  // Each event's record_count is the session's running total, starting at 1.
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["record_count"], i + 1);
  // Stop may arrive before the events of rows already stored are read, so events can only be fewer
  // than rows.
  EXPECT_LE(events.size(), rows.size());
  // The end time is at least one interval after the last round.
  EXPECT_GE(finished["end_time"].get<int64_t>(), rows.back()[0] + 100);
}

TEST_F(LogHost, EachSampleIsInterpretedByItsTypeAndNaNIsSentButNotStored) {
  auto peer = ModbusPeer::tcp(
      R"({"input": {"0": 17254, "1": 0, "2": 65535, "3": 2, "4": 32704, "5": 0, "6": 32640},
          "coils": {"0": 1}})");
  const std::string link = connect(peer->port());
  // The 60,000 ms interval leaves time for one round only within the test, so the eight events
  // come from a single round. The function code 5 register yields no event.
  const std::string id = start(link,
                               Json::array({
                                   reg(0, 4, "Float32", "V"),
                                   reg(2, 4, "Int16", "signed"),
                                   reg(2, 4, "UInt16", "unsigned"),
                                   reg(0, 5, "UInt16", "write code"),
                                   reg(3, 4, "Bool", "flag"),
                                   reg(0, 4, "float32", "lower"),
                                   reg(4, 4, "Float32", "nan"),
                                   reg(6, 4, "Float32", "inf"),
                                   reg(0, 1, "UInt16", "coil"),
                               }),
                               60'000);
  ASSERT_TRUE(wait_events([&] { return events_of(id).size() >= 8; }));
  ok("stop_logging", {{"sessionId", id}});
  std::string seen;
  for (const Json& event : events_of(id))
    seen += event["label"].get<std::string>() + "=" + event["raw_value"].dump() + "/" +
            event["interpreted_value"].dump() + "#" + event["record_count"].dump() + " ";
  std::string keys;
  const Json first_event = events_of(id).front();
  for (auto it = first_event.begin(); it != first_event.end(); ++it) keys += it.key() + " ";
  EXPECT_EQ(keys, "address interpreted_value label raw_value record_count session_id timestamp ");
  // Float32 at 0 reads 17254 and 0 as 230.0, while raw_value keeps the first word. Int16 reads
  // 65535 as -1, and Bool turns 2 into 1.0. Lowercase float32 is not taken as Float32 and yields
  // the plain value 17254.0. NaN and infinity are both sent as null.
  EXPECT_EQ(seen,
            "V=17254/230.0#1 signed=65535/-1.0#2 unsigned=65535/65535.0#3 flag=2/1.0#4 "
            "lower=17254/17254.0#5 nan=32704/null#6 inf=32640/null#7 coil=1/1.0#8 ");
  // The NaN sample is sent but not stored, leaving seven rows. The stored infinity reads back as
  // null.
  const Json stored_entries = ok("get_log_data", {{"sessionId", id}});
  std::string labels;
  for (const Json& entry : stored_entries)
    labels += entry["label"].get<std::string>() + "=" + entry["interpreted_value"].dump() + " ";
  EXPECT_EQ(labels,
            "V=230.0 signed=-1.0 unsigned=65535.0 flag=1.0 lower=17254.0 inf=null coil=1.0 ");
  EXPECT_EQ(session(id)["record_count"], 7);
}

TEST_F(LogHost, ASessionOutlivesItsLinkAndStopStillWritesTheEndTime) {
  auto peer = ModbusPeer::tcp(R"({"holding": {"0": 5}})");
  const std::string link = connect(peer->port());
  const std::string id = start(link, Json::array({reg(0, 3, "UInt16", "a")}), 50);
  ASSERT_TRUE(wait_events([&] { return events_of(id).size() >= 2; }));
  EXPECT_EQ(ok("disconnect", {{"connectionId", link}}), nullptr);
  // After the disconnect the session stops producing samples but stays open.
  drain(1s);  // a round read just before the disconnect may still be on its way
  const size_t sent = events_of(id).size();
  const size_t rows = stored(id).size();
  drain(500ms);  // ten rounds' time
  EXPECT_EQ(events_of(id).size(), sent);
  EXPECT_EQ(stored(id).size(), rows);
  // Losing the link does not end the session; only stop_logging writes the end time.
  EXPECT_TRUE(session(id)["end_time"].is_null());
  ok("stop_logging", {{"sessionId", id}});
  EXPECT_FALSE(ended(id)["end_time"].is_null());
}

TEST_F(LogHost, TwoSessionsOnOneLinkCountTheirOwnSamples) {
  auto peer = ModbusPeer::tcp(R"({"holding": {"0": 1, "1": 2}})");
  const std::string link = connect(peer->port());
  // Both sessions poll one link every 30 ms. Each event's record_count must count only its own
  // session's samples.
  const std::string first = start(link, Json::array({reg(0, 3, "UInt16", "a")}), 30, "one");
  const std::string second =
      start(link, Json::array({reg(0, 3, "UInt16", "a"), reg(1, 3, "UInt16", "b")}), 30, "two");
  ASSERT_NE(first, second);
  ASSERT_TRUE(
      wait_events([&] { return events_of(first).size() >= 4 && events_of(second).size() >= 4; }));
  ok("stop_logging", {{"sessionId", first}});
  // Gives events of the first session already on their way time to arrive before the second
  // session's progress is measured.
  drain(300ms);
  const size_t second_before = events_of(second).size();
  drain(500ms);
  EXPECT_GT(events_of(second).size(), second_before);  // stopping one leaves the other running
  ok("stop_logging", {{"sessionId", second}});
  for (const std::string& id : {first, second}) {
    const auto events = events_of(id);
    for (size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i]["record_count"], i + 1) << id;
    EXPECT_FALSE(ended(id)["end_time"].is_null());
  }
}

TEST_F(LogHost, StartAndStopRefuseNothingButAMissingLinkOrABadArgument) {
  auto peer = ModbusPeer::tcp("{}");
  const std::string link = connect(peer->port());
  // A well-formed id that names no connection.
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  EXPECT_EQ(call("start_logging", {{"connectionId", unknown},
                                   {"registers", Json::array()},
                                   {"intervalMs", 10},
                                   {"sessionName", "x"}}),
            Json({{"err", "Connection not found"}}));
  // Address 65536 lies outside the 16-bit register range and must be refused at start.
  const Json too_far = call("start_logging", {{"connectionId", link},
                                              {"registers", Json::array({reg(65536, 3, "", "")})},
                                              {"intervalMs", 10},
                                              {"sessionName", "x"}});
  EXPECT_TRUE(too_far.contains("err")) << too_far.dump();
  const Json negative = call("start_logging", {{"connectionId", link},
                                               {"registers", Json::array()},
                                               {"intervalMs", -1},
                                               {"sessionName", "x"}});
  EXPECT_TRUE(negative.contains("err")) << negative.dump();
  // None of the refused starts created a session.
  EXPECT_EQ(ok("list_log_sessions"), Json::array());

  // An empty list runs without a sample; a deleted running session stays deleted.
  const std::string idle = start(link, Json::array(), 0, "");
  const std::string doomed = start(link, Json::array({reg(0, 3, "UInt16", "a")}), 20);
  ASSERT_TRUE(wait_events([&] { return events_of(doomed).size() >= 2; }));
  EXPECT_EQ(ok("delete_log_session", {{"sessionId", doomed}}), nullptr);
  EXPECT_EQ(session(doomed), nullptr);
  // Stopping a deleted session, repeatedly, or an unknown id all succeed with null.
  for (const std::string& id : {doomed, doomed, unknown})
    EXPECT_EQ(ok("stop_logging", {{"sessionId", id}}), nullptr);
  drain(200ms);
  // Even after the stops and 200 ms of polling time, the deleted session is not back in the list.
  EXPECT_EQ(session(doomed), nullptr);
  // The idle session stored nothing, and it stays open until it is stopped.
  EXPECT_EQ(session(idle)["record_count"], 0);
  EXPECT_TRUE(session(idle)["end_time"].is_null());
  ok("stop_logging", {{"sessionId", idle}});
  EXPECT_FALSE(ended(idle)["end_time"].is_null());
  EXPECT_TRUE(events_of(idle).empty());
}

TEST_F(LogHost, KillingTheHostMidSessionKeepsEveryStoredSampleAndASoundFile) {
  auto peer = ModbusPeer::tcp(R"({"holding": {"0": 7, "1": 8}})");
  const std::string link = connect(peer->port());
  // A 5 ms interval with two registers makes many inserts, so the kill lands mid-session.
  const std::string id =
      start(link, Json::array({reg(0, 3, "UInt16", "a"), reg(1, 3, "UInt16", "b")}), 5);
  ASSERT_TRUE(wait_events([&] { return events_of(id).size() >= 40; }));
  ::kill(host_->pid(), SIGKILL);
  drain(300ms);  // events written before the kill

  // Each event follows its sample's insert, so every one of them must be in the file.
  const auto rows = stored(id);
  // A sample is identified by timestamp and address, because both registers of a round share one
  // timestamp.
  std::set<std::pair<int64_t, int64_t>> kept;
  for (const auto& row : rows) kept.insert({row[0], row[1]});
  for (const Json& event : events_of(id))
    EXPECT_TRUE(kept.count({event["timestamp"].get<int64_t>(), event["address"].get<int64_t>()}))
        << event.dump();
  // Rows stored after the last event was sent may exist, so the stored rows can exceed the events.
  EXPECT_GE(rows.size(), events_of(id).size());

  std::string error;
  auto db =
      db::Database::open((data_.path() / "diagnostics.db").string(), SQLITE_OPEN_READWRITE, error);
  ASSERT_TRUE(db) << error;
  // integrity_check returns the single row ok for a sound file.
  db::Statement check = db->prepare("PRAGMA integrity_check", error);
  ASSERT_EQ(check.step(), SQLITE_ROW);
  EXPECT_EQ(check.column_text(0), "ok");
  db::Statement end = db->prepare("SELECT end_time FROM log_sessions WHERE id = ?1", error);
  end.bind_text(1, id);
  ASSERT_EQ(end.step(), SQLITE_ROW);
  // The session was never stopped before the kill, so its end time is still NULL.
  EXPECT_EQ(end.column_type(0), SQLITE_NULL);
}

}  // namespace
}  // namespace plovarin::logging
