/*
 * Runs the diagnostics-host program as a child process and drives it through its standard streams:
 * each call is one JSON line with id, cmd and args, and in these tests the host answers with one
 * line holding the same id and either ok or err, while events arrive as lines with event and
 * payload. Host forks and execs the binary with a data directory, splits its standard output into
 * lines with a 10 s limit per line, and reaps the child within 20 s or kills it. The tests cover a
 * failed set-up, reply texts, numbers too large to read, a locked database and event delivery.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.hpp"
#include "temp_dir.hpp"

namespace plovarin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kHost = std::string(PLOVARIN_BINARY_DIR) + "/diagnostics-host";

// diagnostics-host as a child process, talked to through its standard streams. Every wait
// is bounded; the child is killed if it outlives the test.
class Host {
 public:
  explicit Host(const std::string& data_dir) {
    int in[2], out[2], err[2];
    // If a pipe cannot be made, no child is started and pid_ stays -1.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return;
    pid_ = fork();
    // In the child the pipe ends become its standard streams; O_CLOEXEC closes the original
    // descriptors at exec while the dup2 copies stay open. Status 127 marks a failed exec.
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execl(kHost.c_str(), kHost.c_str(), "--data-dir", data_dir.c_str(), nullptr);
      _exit(127);
    }
    // The parent closes the child's ends so that reads from stdout and stderr see end of stream
    // once the child has exited.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~Host() {
    // Only a child not yet reaped by wait_exit is killed and reaped here.
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {stdin_, stdout_, stderr_})
      if (fd >= 0) close(fd);
  }

  void send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    // End of input is how the tests ask the host to finish; they expect status 0 afterwards.
    close(stdin_);
    stdin_ = -1;
  }

  // The next line on standard output, or nullopt after 10 s or at its end.
  std::optional<std::string> line() {
    const auto deadline = Clock::now() + 10s;
    while (true) {
      // Lines already buffered are returned before reading more, since one read can bring several
      // lines or part of one.
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd p{stdout_, POLLIN, 0};
      // A time-out, a poll error, end of stream or a read error all give nullopt.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // The replies to `count` calls, by id (they may come in any order).
  std::map<int64_t, Json> replies(size_t count) {
    std::map<int64_t, Json> by_id;
    while (by_id.size() < count) {
      const auto text = line();
      if (!text) break;
      const Json reply = Json::parse(*text);
      // An id seen twice fails the test, since each call must be answered once. A missing line
      // ends the loop and the count check below fails.
      EXPECT_FALSE(by_id.count(reply["id"].get<int64_t>())) << "second reply: " << *text;
      by_id[reply["id"].get<int64_t>()] = reply;
    }
    EXPECT_EQ(by_id.size(), count);
    return by_id;
  }

  // The exit status after the child ends (killed after 20 s), and its standard error.
  int wait_exit() {
    const auto deadline = Clock::now() + 20s;
    int status = 0;
    // Checks every 10 ms without blocking; past the deadline the child is killed and reaped. An
    // end other than a normal exit, such as a signal, gives -1.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(10000);
    }
    // Marks the child as reaped, so the destructor leaves it alone.
    status_ = status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string error_output() {
    // Reads until end of stream, so it belongs after wait_exit, once the child has ended.
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(stderr_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

TEST(DiagnosticsHost, ASetUpFailureEndsWithStatus101AndTheReportOnStandardError) {
  TempDir temp;
  const fs::path file = temp.path / "occupied";
  // A regular file where the data directory should go makes set-up fail.
  std::ofstream(file) << "x";
  Host host(file.string());
  EXPECT_EQ(host.wait_exit(), 101);
  const std::string err = host.error_output();
  EXPECT_EQ(err.rfind("Failed to initialize database: \"Failed to create app dir: ", 0), 0u) << err;
}

TEST(DiagnosticsHost, CallsAreAnsweredOnceEachWithResultsAndErrorTexts) {
  TempDir temp;
  Host host((temp.path / "data").string());
  host.send(R"({"id":1,"cmd":"greet","args":{"name":"host"}})");
  host.send(R"({"id":2,"cmd":"greet","args":{"name":7}})");
  host.send(R"({"id":3,"cmd":"no_such_command","args":{}})");
  // Window plugin commands are refused as not allowed, while an event listen answers with an
  // unsigned subscription id.
  host.send(R"({"id":4,"cmd":"plugin:window|set_title","args":{"title":"x"}})");
  host.send(
      R"({"id":5,"cmd":"plugin:event|listen","args":{"event":"scan_progress","handler":9,"target":{"kind":"Any"}}})");
  host.send(R"({"id":6,"cmd":"plugin:event|listen","args":{"event":"bad name!","handler":9}})");
  // A byte that is no UTF-8 in the name is replaced in the greeting rather than refused.
  host.send("{\"id\":7,\"cmd\":\"greet\",\"args\":{\"name\":\"a\xff\"}}");
  host.send(R"({"id":8,"cmd":"list_connections","args":{}})");
  auto replies = host.replies(8);

  EXPECT_EQ(replies[1],
            Json::parse(R"({"id":1,"ok":"Hello, host! Welcome to Plovarin Diagnostics."})"));
  EXPECT_NE(replies[2]["err"].get<std::string>().find("`name`"), std::string::npos) << replies[2];
  EXPECT_NE(replies[3]["err"].get<std::string>().find("no_such_command"), std::string::npos);
  EXPECT_NE(replies[3]["err"].get<std::string>().find("not found"), std::string::npos);
  EXPECT_NE(replies[4]["err"].get<std::string>().find("not allowed"), std::string::npos)
      << replies[4];
  ASSERT_TRUE(replies[5]["ok"].is_number_unsigned()) << replies[5];
  EXPECT_TRUE(replies[6].contains("err")) << replies[6];
  EXPECT_EQ(replies[7]["ok"], "Hello, a\xEF\xBF\xBD! Welcome to Plovarin Diagnostics.");
  EXPECT_EQ(replies[8], Json::parse(R"({"id":8,"ok":[]})"));

  // The subscription id from call 5 goes back as eventId to unlisten.
  const auto subscription = replies[5]["ok"].get<uint64_t>();
  host.send(R"({"id":9,"cmd":"plugin:event|unlisten","args":{"event":"scan_progress","eventId":)" +
            std::to_string(subscription) + "}}");
  replies = host.replies(1);
  EXPECT_EQ(replies[9], Json::parse(R"({"id":9,"ok":null})"));

  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(DiagnosticsHost, ANumberTooLargeToReadIsRefusedNamingItsKeyAndTheHostGoesOn) {
  TempDir temp;
  Host host((temp.path / "data").string());
  // 1e400 is beyond a double. Under a key greet does not read it is ignored, under name it is
  // refused, and as the id the line gets no reply, so four replies come for five lines.
  host.send(R"({"id":1,"cmd":"greet","args":{"name":"a","n":1e400}})");
  host.send(R"({"id":2,"cmd":"greet","args":{"name":-1e400}})");
  host.send(R"({"id":1e400,"cmd":"greet","args":{"name":"dropped"}})");
  // startAddress is 1 followed by 400 zeros, an integer too large to read.
  host.send(R"({"id":3,"cmd":"read_registers","args":{"functionCode":3,"startAddress":1)" +
            std::string(400, '0') + R"(,"count":1}})");
  host.send(R"({"id":4,"cmd":"greet","args":{"name":"b"}})");
  auto replies = host.replies(4);
  // A key the command does not read changes nothing.
  EXPECT_EQ(replies[1]["ok"], "Hello, a! Welcome to Plovarin Diagnostics.");
  EXPECT_EQ(replies[2]["err"],
            "invalid args `name` for command `greet`: expected a string, got a number too large "
            "to read");
  EXPECT_EQ(replies[3]["err"],
            "invalid args `startAddress` for command `read_registers`: expected an integer from 0 "
            "to 65535, got a number too large to read (u16)");
  EXPECT_EQ(replies[4]["ok"], "Hello, b! Welcome to Plovarin Diagnostics.");
}

TEST(DiagnosticsHost, AListReadFromADatabaseLockedByAnotherProgramFailsWithTheDbError) {
  TempDir temp;
  const fs::path data = temp.path / "data";
  Host host(data.string());
  host.send(R"({"id":1,"cmd":"list_templates","args":{}})");
  // The first call sets the database up; it then lists five built-in templates.
  ASSERT_EQ(host.replies(1)[1]["ok"].size(), 5u);  // set up, with the built-ins

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((data / "diagnostics.db").c_str(), &other), SQLITE_OK);
  // Another connection holds an exclusive transaction, so the host's reads fail once their busy
  // time-out runs out.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  host.send(R"({"id":2,"cmd":"list_templates","args":{}})");
  host.send(R"({"id":3,"cmd":"list_profiles","args":{}})");
  auto replies = host.replies(2);  // after the 5 s busy time-out each
  EXPECT_EQ(replies[2], Json::parse(R"({"id":2,"err":"DB error: database is locked"})"));
  EXPECT_EQ(replies[3], Json::parse(R"({"id":3,"err":"DB error: database is locked"})"));
  // Releases the lock before the host is torn down.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST(DiagnosticsHost, EventsReachOnlyTheirListenersAsOneLineEachBeforeTheReply) {
  TempDir temp;
  Host host((temp.path / "data").string());
  host.send(R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"scan_complete","handler":1}})");
  const auto subscription = host.replies(1)[1]["ok"].get<uint64_t>();
  // A reversed range needs no link: each code only completes.
  const std::string scan =
      R"(,"cmd":"scan_registers","args":{"functionCodes":[3,4],"startAddress":9,"endAddress":2,)"
      R"("batchSize":10}})";
  host.send(R"({"id":2)" + scan);
  // Each event is its own line, one per function code, and all come before the reply of the call
  // that caused them.
  EXPECT_EQ(host.line(),
            R"({"event":"scan_complete","payload":{"function_code":3,"total_found":0}})");
  EXPECT_EQ(host.line(),
            R"({"event":"scan_complete","payload":{"function_code":4,"total_found":0}})");
  EXPECT_EQ(host.line(), R"({"id":2,"ok":null})");

  host.send(R"({"id":3,"cmd":"plugin:event|unlisten","args":{"event":"scan_complete","eventId":)" +
            std::to_string(subscription) + "}}");
  EXPECT_EQ(host.line(), R"({"id":3,"ok":null})");
  host.send(R"({"id":4)" + scan);
  // After unlisten the same scan sends only its reply, no events.
  EXPECT_EQ(host.line(), R"({"id":4,"ok":null})");
  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
}

}  // namespace
}  // namespace plovarin
