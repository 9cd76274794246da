/*
 * Drives the real host program over pipes. run_host starts it on a data directory, writes all
 * requests as JSON lines and closes its input. It then gathers replies by id until the host exits
 * or 20 seconds pass. The test runs the host three times on one directory, so whatever one run
 * saves must be readable by the next. The JSON from export_template is fed to import_template, and
 * the imported template is then loaded.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

#include "command_harness.hpp"

#ifndef PLOVARIN_BINARY_DIR
#error "PLOVARIN_BINARY_DIR must name the build directory"
#endif

namespace plovarin::templates {
namespace {

using plovarin::testing::TempDir;

// The real back end on standard input and output: requests go in as lines, and all replies
// are collected once input ends and the host exits.
std::map<int, Json> run_host(const std::string& data_dir, const std::vector<Json>& requests) {
  int to_host[2], from_host[2];
  EXPECT_EQ(pipe(to_host), 0);
  EXPECT_EQ(pipe(from_host), 0);
  const std::string binary = PLOVARIN_BINARY_DIR "/diagnostics-host";
  const pid_t pid = fork();
  if (pid == 0) {
    // The child makes the pipes its standard input and output and closes the ends it does not use;
    // it exits with 127 if the program cannot be started.
    dup2(to_host[0], 0);
    dup2(from_host[1], 1);
    close(to_host[1]);
    close(from_host[0]);
    execl(binary.c_str(), binary.c_str(), "--data-dir", data_dir.c_str(), nullptr);
    _exit(127);
  }
  // The parent closes its copies of the child's ends; otherwise the host never sees end of input
  // and the read below never sees end of output.
  close(to_host[0]);
  close(from_host[1]);
  // With SIGPIPE ignored, a host that exits before reading everything makes write fail instead of
  // killing the test.
  signal(SIGPIPE, SIG_IGN);
  std::string input;
  for (const Json& request : requests) input += request.dump() + "\n";
  EXPECT_EQ(write(to_host[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(to_host[1]);

  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[65536];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{from_host[0], POLLIN, 0};
    // Polls in 200 ms steps so the deadline is checked even when nothing arrives; a read of zero
    // means the host has closed its output.
    if (poll(&fd, 1, 200) <= 0) continue;
    const ssize_t n = read(from_host[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(from_host[0]);
  kill(pid, SIGKILL);  // no-op when it ended by itself
  int status = 0;
  waitpid(pid, &status, 0);

  std::map<int, Json> replies;
  size_t from = 0;
  // Each line is one JSON message. Lines without an id are skipped, and a last line without a
  // newline still parses because find returns npos.
  while (from < output.size()) {
    const size_t end = output.find('\n', from);
    const Json reply = Json::parse(output.substr(from, end - from));
    if (reply.contains("id")) replies[reply["id"].get<int>()] = reply;
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return replies;
}

Json request(int id, const std::string& cmd, Json args) {
  return Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}};
}

TEST(HostRoundTrip, ProfilesAndTemplatesThroughTheRealBackEnd) {
  TempDir dir;
  const Json profile = {{"id", "p1"},
                        {"name", "Meter °"},
                        {"conn_type", "rtu"},
                        {"rtu_port", "/dev/ttyUSB0"},
                        {"rtu_baud", 9600},
                        {"slave_id", 2},
                        {"registers", Json::array({Json::array({0, 4, "Float32", "V"})})}};
  auto first = run_host(dir.path(), {
                                        request(1, "save_profile", {{"profile", profile}}),
                                        request(2, "export_template", {{"id", "abb-b23-b24"}}),
                                        request(3, "delete_user_template", {{"id", "abb-b23-b24"}}),
                                        request(4, "list_templates", {{"search", "KWH"}}),
                                    });
  // Each request gets exactly one reply, keyed by its id.
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[1]["ok"], "p1");
  ASSERT_TRUE(first[2]["ok"].is_string());
  EXPECT_EQ(first[3]["err"], "Cannot delete built-in templates");
  EXPECT_EQ(first[4]["ok"].size(), 5u);

  // A second run on the same data directory sees what the first stored.
  auto second = run_host(dir.path(), {
                                         request(1, "load_profile", {{"id", "p1"}}),
                                         request(2, "import_template", {{"json", first[2]["ok"]}}),
                                     });
  ASSERT_EQ(second.size(), 2u);
  const Json loaded = second[1]["ok"];
  EXPECT_EQ(loaded["name"], "Meter °");
  EXPECT_EQ(loaded["rtu_baud"], 9600);
  // A field the profile never set comes back as null.
  EXPECT_EQ(loaded["tcp_port"], nullptr);
  // Registers saved as arrays come back as objects with named fields.
  EXPECT_EQ(loaded["registers"][0]["label"], "V");
  ASSERT_TRUE(second[2]["ok"].is_string()) << second[2].dump();

  // The id returned by import_template names the user copy, which a fresh run can load.
  auto third = run_host(dir.path(), {request(1, "load_template", {{"id", second[2]["ok"]}})});
  EXPECT_EQ(third[1]["ok"]["source"], "user");
  EXPECT_EQ(third[1]["ok"]["registers"][18]["scale"], 1000.0);
}

}  // namespace
}  // namespace plovarin::templates
