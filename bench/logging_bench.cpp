// Data logging under load, and the CSV export against the sqlite3 shell.
//
// 1. Sustained logging, in this process with the real commands, database file and polling
//    tasks: 3 sessions of 10 registers at 100 ms on one loopback link to a fast peer. The
//    achieved period of each session is compared with the asked one plus the round's own
//    read and insert time (drift); insert latency is SQLite's own time per sample insert.
// 2. Export of 1,000,000 stored samples to CSV through diagnostics-host, against the sqlite3
//    shell's CSV output of the same rows from the same file, and the host's peak memory.
//
//   logging_bench [logging-seconds] [export-samples] [export-runs]
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "lib/command.hpp"
#include "lib/setup.hpp"

extern char** environ;

namespace {

using namespace plovarin;
using namespace plovarin::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kSessions = 3;
constexpr int kRegisters = 10;
constexpr int kIntervalMs = 100;

double wall_millis() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Every "log_data_point" with the wall-clock time it was sent at.
class Recorder : public EventSink {
 public:
  struct Point {
    double sent_ms;
    std::string session;
    int64_t timestamp;
  };
  void emit(const std::string& event, const Json& payload) override {
    if (event != "log_data_point") return;
    std::lock_guard lock(mutex_);
    points_.push_back({wall_millis(), payload["session_id"], payload["timestamp"]});
  }
  std::vector<Point> points() {
    std::lock_guard lock(mutex_);
    return points_;
  }

 private:
  std::mutex mutex_;
  std::vector<Point> points_;
};

// Wall time of each sample insert and of each round's transaction (BEGIN to the end of its
// COMMIT), in microseconds. The connection is used under the database lock only, so the
// trace callbacks of one round never interleave with another's.
struct InsertTimes {
  std::mutex mutex;
  Clock::time_point statement_start, transaction_start;
  std::vector<double> rows, rounds;
};

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int on_trace(unsigned type, void* context, void* stmt, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (!sql) return 0;
  const std::string_view text(sql);
  auto* times = static_cast<InsertTimes*>(context);
  std::lock_guard lock(times->mutex);
  if (type == SQLITE_TRACE_STMT) {
    times->statement_start = Clock::now();
    if (text == "BEGIN") times->transaction_start = times->statement_start;
  } else if (text.rfind("INSERT INTO log_data", 0) == 0) {
    times->rows.push_back(micros_since(times->statement_start));
  } else if (text == "COMMIT") {
    times->rounds.push_back(micros_since(times->transaction_start));
  }
  return 0;
}

CommandResult call(const CommandTable& table, ManagedState& state, EventSink& sink,
                   const std::string& name, const Json& args) {
  Args decoder(name, &args);
  Context context(state, sink);
  CommandResult result = table.find(name)->handler(decoder, context);
  if (decoder.refusal()) return fail(*decoder.refusal());
  return result;
}

int sustained_logging(const fs::path& dir, int seconds) {
  // Made once and never destroyed: the polling threads use them until the process ends.
  auto* state = new ManagedState(make_managed_state());
  auto* recorder = new Recorder;
  auto* inserts = new InsertTimes;
  const CommandTable table = make_command_table();
  auto setup = run_setup(dir.string());
  if (auto* failure = std::get_if<SetupFailure>(&setup)) {
    std::fprintf(stderr, "%s\n", failure->report().c_str());
    return 1;
  }
  state->db_state = std::get<0>(setup);
  sqlite3_trace_v2(state->db_state->value.conn.handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE,
                   on_trace, inserts);

  const uint16_t port = start_peer();
  const auto linked = call(table, *state, *recorder, "connect_tcp",
                           {{"ip", "127.0.0.1"}, {"port", port}, {"slaveId", 1}});
  if (linked.error) {
    std::fprintf(stderr, "connect: %s\n", linked.error->c_str());
    return 1;
  }
  Json registers = Json::array();
  for (int i = 0; i < kRegisters; ++i)
    registers.push_back({{"address", i * 2},
                         {"function_code", 3},
                         {"data_type", i % 2 ? "Float32" : "UInt16"},
                         {"label", "R" + std::to_string(i)}});
  std::vector<std::string> sessions;
  for (int s = 0; s < kSessions; ++s) {
    const auto started = call(table, *state, *recorder, "start_logging",
                              {{"connectionId", linked.value},
                               {"registers", registers},
                               {"intervalMs", kIntervalMs},
                               {"sessionName", "bench " + std::to_string(s)}});
    if (started.error) {
      std::fprintf(stderr, "start: %s\n", started.error->c_str());
      return 1;
    }
    sessions.push_back(started.value);
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  for (const auto& id : sessions)
    call(table, *state, *recorder, "stop_logging", {{"sessionId", id}});

  // Per session, rounds in order: the round's timestamp and when its last sample was sent.
  std::map<std::string, std::vector<std::pair<int64_t, double>>> rounds;
  for (const auto& point : recorder->points()) {
    auto& list = rounds[point.session];
    if (list.empty() || list.back().first != point.timestamp)
      list.push_back({point.timestamp, point.sent_ms});
    else
      list.back().second = point.sent_ms;
  }
  double achieved = 0, expected = 0, round_time = 0;
  int periods = 0;
  for (const auto& [id, list] : rounds) {
    // The last round may have been cut short by the stop.
    for (size_t i = 0; i + 2 < list.size(); ++i) {
      const double own = list[i].second - static_cast<double>(list[i].first);
      achieved += static_cast<double>(list[i + 1].first - list[i].first);
      expected += kIntervalMs + own;
      round_time += own;
      ++periods;
    }
  }
  std::vector<double> rows, transactions;
  {
    std::lock_guard lock(inserts->mutex);
    rows = inserts->rows;
    transactions = inserts->rounds;
  }
  if (periods == 0 || rows.empty() || transactions.empty()) {
    std::fprintf(stderr, "no rounds were logged\n");
    return 1;
  }
  std::printf("Sustained logging: %d sessions x %d registers at %d ms on one loopback link, %d s\n",
              kSessions, kRegisters, kIntervalMs, seconds);
  std::printf("  rounds %d, samples %zu\n", periods, recorder->points().size());
  std::printf("  round read+insert time  %8.2f ms (mean)\n", round_time / periods);
  std::printf("  achieved period         %8.2f ms (asked %d + round time = %.2f ms)\n",
              achieved / periods, kIntervalMs, expected / periods);
  std::printf("  drift                   %8.2f %%   (goal < 2 %%)\n",
              100.0 * (achieved - expected) / expected);
  std::printf("  insert latency per row  p50 %8.1f us, p99 %8.1f us (%zu rows)\n",
              percentile(rows, 0.5), percentile(rows, 0.99), rows.size());
  std::printf("  round transaction       p50 %8.1f us, p99 %8.1f us (%zu, BEGIN to COMMIT)\n",
              percentile(transactions, 0.5), percentile(transactions, 0.99), transactions.size());
  return 0;
}

// A session of `samples` rows, 10 registers per round at 100 ms, written in one transaction.
bool fill(const fs::path& dir, int samples) {
  auto setup = run_setup(dir.string());
  if (std::holds_alternative<SetupFailure>(setup)) return false;
  sqlite3* db = std::get<0>(setup)->value.conn.handle();
  sqlite3_exec(db,
               "BEGIN; INSERT INTO log_sessions VALUES ('export', 'export', 1709647629000, "
               "1709747629000, 'TCP 127.0.0.1:502')",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO log_data VALUES ('export', ?1, ?2, 3, ?3, ?4, ?5)", -1, &stmt,
                     nullptr);
  for (int i = 0; i < samples; ++i) {
    const int reg = i % kRegisters;
    sqlite3_bind_int64(stmt, 1, 1709647629000 + static_cast<int64_t>(i / kRegisters) * 100);
    sqlite3_bind_int(stmt, 2, reg);
    sqlite3_bind_int(stmt, 3, i % 65536);
    sqlite3_bind_double(stmt, 4, reg % 2 ? 230.0 + (i % 997) * 0.0137 : i % 65536);
    const std::string label = "Register " + std::to_string(reg);
    sqlite3_bind_text(stmt, 5, label.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_DONE) return false;
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Peak resident memory of a process so far, in MiB.
double peak_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Runs the sqlite3 shell with its output in `out`; seconds taken, or a negative number.
double shell_export(const fs::path& db, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string path = db.string();
  const char* argv[] = {"sqlite3", "-csv", path.c_str(),
                        "SELECT timestamp, address, fc, raw_value, interpreted_value, label FROM "
                        "log_data WHERE session_id = 'export' ORDER BY timestamp ASC",
                        nullptr};
  pid_t pid = -1;
  const auto start = Clock::now();
  if (::posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int csv_export(const fs::path& dir, int samples, int runs) {
  if (!fill(dir, samples)) {
    std::fprintf(stderr, "cannot fill the export session\n");
    return 1;
  }
  const fs::path ours = dir / "ours.csv";
  const fs::path theirs = dir / "shell.csv";
  Host host(dir.string());
  const std::string request = R"({"id":1,"cmd":"export_log","args":{"sessionId":"export",)"
                              R"("format":"csv","path":)" +
                              dump_json(Json(ours.string())) + "}}";
  if (host.call(R"({"id":0,"cmd":"list_log_sessions","args":{}})").empty()) return 1;
  const double idle = peak_mib(host.pid());
  std::vector<double> our_times, shell_times;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    const std::string reply = host.call(request, 120'000);
    our_times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (reply != R"({"id":1,"ok":null})") {
      std::fprintf(stderr, "export: %s\n", reply.c_str());
      return 1;
    }
    shell_times.push_back(shell_export(dir / "diagnostics.db", theirs));
    if (shell_times.back() < 0) {
      std::fprintf(stderr, "the sqlite3 shell failed\n");
      return 1;
    }
  }
  const double peak = peak_mib(host.pid());
  const double our_median = percentile(our_times, 0.5);
  const double shell_median = percentile(shell_times, 0.5);
  std::printf("CSV export of %d samples (%d runs, medians)\n", samples, runs);
  std::printf("  export_log via host     %8.3f s  (%.1f MB written)\n", our_median,
              static_cast<double>(fs::file_size(ours)) / 1e6);
  std::printf("  sqlite3 -csv            %8.3f s  (%.1f MB written)\n", shell_median,
              static_cast<double>(fs::file_size(theirs)) / 1e6);
  std::printf("  ratio                   %8.2fx   (goal <= 1.0x)\n", our_median / shell_median);
  std::printf("  host peak memory        %8.1f MiB (%.1f MiB before the export)\n", peak, idle);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int samples = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1'000'000;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  char logging_dir[] = "/tmp/plovarin-logbench-XXXXXX";
  char export_dir[] = "/tmp/plovarin-exportbench-XXXXXX";
  if (!::mkdtemp(logging_dir) || !::mkdtemp(export_dir)) return 1;
  int failed = csv_export(export_dir, samples, runs);
  if (failed == 0) failed = sustained_logging(logging_dir, seconds);
  std::error_code ignored;
  fs::remove_all(export_dir, ignored);
  fs::remove_all(logging_dir, ignored);
  std::fflush(stdout);
  // The polling threads are still finishing their last sleep.
  std::_Exit(failed);
}
