/*
 * Provides the fixtures that run the connection back end and its peers in tests. A TempDir holds
 * each peer's logs or the host's data and is deleted on destruction. A Child wraps a spawned
 * process, writing lines to its stdin and reading lines from its stdout within a deadline. The
 * Modbus and fault peers are Python scripts whose first stdout line confirms startup. Host sends
 * JSON-line requests to the diagnostics-host binary. PtyPair links two ptys through socat, and
 * Commands drives the dispatcher in-process, keeping a record of every event it emits.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "harness.hpp"

// Passed to posix_spawn so every child inherits the test process's environment.
extern char** environ;

namespace plovarin::connection::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp rewrites the six X's in place inside the string's buffer, so the filled-in pattern
  // becomes the path.
  std::string pattern = (fs::temp_directory_path() / "plovarin-conn-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are swallowed so the destructor never throws, for example when the tree is already
  // partly gone.
  fs::remove_all(path_, ignored);
}

std::unique_ptr<Child> Child::spawn(const std::vector<std::string>& argv,
                                    const std::string& stderr_path) {
  // in feeds the child's stdin and out carries its stdout; index 0 is each pipe's read end.
  int in[2];
  int out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of this and later children, while the dup2 actions
  // below give the child fds 0 and 1 without that flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // With an empty path, the child shares the test's stderr; otherwise it gets a fresh, truncated
  // file.
  if (!stderr_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  std::vector<char*> args;
  // The pointers reference the strings in argv, which outlive the spawn call. args[0] is used as a
  // path and not searched in PATH, so callers pass absolute paths.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  auto child = std::unique_ptr<Child>(new Child);
  const int error = ::posix_spawn(&child->pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent keeps only the write end of stdin and the read end of stdout, so the child's exit
  // shows up as EOF in read_line.
  child->in_ = in[1];
  child->out_ = out[0];
  // The descriptors are already stored, so when the throw drops the Child, its destructor closes
  // them.
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return child;
}

Child::~Child() {
  // Closing stdin first lets a child that reads its input see EOF before the signal arrives.
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Bounded: SIGKILL after a second.
    for (int i = 0; i < 100; ++i) {
      // Polled without blocking every 10ms; pid_ set to -1 marks the child as reaped so no SIGKILL
      // follows.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The read end is closed last, so a child still writing while it shuts down does not hit a
  // closed pipe.
  if (out_ >= 0) ::close(out_);
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  // One deadline covers the whole call, however many reads it takes to complete a line.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A line already buffered is returned before any read. With "a\nb" buffered, the call returns
    // "a" and keeps "b".
    if (const size_t newline = buffered_.find('\n'); newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{out_, POLLIN, 0};
    // A poll that times out or is interrupted loops back; the next pass returns nullopt once no
    // time is left.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(out_, chunk, sizeof chunk);
    // EOF or a read error ends the call, and any unterminated text stays in buffered_.
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<size_t>(got));
  }
}

void Child::write_line(const std::string& line) {
  const std::string text = line + "\n";
  size_t done = 0;
  // Loops because write may take only part of the text. Any failure, including a zero-byte write,
  // throws.
  while (done < text.size()) {
    const ssize_t wrote = ::write(in_, text.data() + done, text.size() - done);
    if (wrote <= 0) throw std::runtime_error("write to child failed");
    done += static_cast<size_t>(wrote);
  }
}

void Child::close_input() {
  // Safe to call twice, and the -1 keeps the destructor from closing the descriptor again.
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

namespace {

// Located through the compile-time source directory, so the tests do not depend on the working
// directory.
const std::string kPeerScript = std::string(PLOVARIN_SOURCE_DIR) + "/tests/peers/modbus_server.py";

std::unique_ptr<Child> start_peer(const std::vector<std::string>& extra, const fs::path& dir,
                                  uint16_t* port) {
  std::vector<std::string> argv{"/usr/bin/python3", kPeerScript};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto child = Child::spawn(argv, (dir / "peer.err").string());
  const auto line = child->read_line(20s);
  // The peer must print a first line starting with "READY ". A line "READY 40123" yields the port
  // 40123 via substr(6), and std::stoi throws if no number follows.
  if (!line || line->rfind("READY ", 0) != 0)
    throw std::runtime_error("the Modbus peer did not start");
  if (port) *port = static_cast<uint16_t>(std::stoi(line->substr(6)));
  return child;
}

}  // namespace

std::unique_ptr<ModbusPeer> ModbusPeer::tcp(const std::string& config, const std::string& host,
                                            uint16_t port) {
  auto peer = std::unique_ptr<ModbusPeer>(new ModbusPeer);
  // The log path is set before start_peer because it is passed to the script as --log.
  peer->log_ = peer->dir_.path() / "requests.log";
  peer->child_ = start_peer({"--tcp", std::to_string(port), "--host", host, "--config-json", config,
                             "--log", peer->log_.string()},
                            peer->dir_.path(), &peer->port_);
  return peer;
}

// data_'s path is used in child_'s initializer, so data_ must be declared before child_ for the
// directory to exist when the host starts.
Host::Host()
    : child_(Child::spawn({std::string(PLOVARIN_BINARY_DIR) + "/diagnostics-host", "--data-dir",
                           data_.path().string()})) {}

int Host::send(const std::string& cmd, const Json& args) {
  // Ids rise by one per request and let call match a reply to its request.
  const int id = next_id_++;
  child_->write_line(dump_json({{"id", id}, {"cmd", cmd}, {"args", args}}));
  return id;
}

std::optional<Json> Host::next_reply(std::chrono::milliseconds timeout) {
  // Lines without an id, such as events, are skipped. Each read gets the full timeout, so the
  // worst case is 100 times timeout.
  for (int lines = 0; lines < 100; ++lines) {
    const auto line = child_->read_line(timeout);
    if (!line) return std::nullopt;
    Json reply = Json::parse(*line);
    if (reply.contains("id")) return reply;
  }
  return std::nullopt;
}

Json Host::call(const std::string& cmd, const Json& args) {
  const int id = send(cmd, args);
  for (int replies = 0; replies < 100; ++replies) {
    auto reply = next_reply();
    if (!reply) break;
    // Replies to other ids are discarded. The id is removed so the caller sees just {"ok":…} or
    // {"err":…}.
    if (reply->value("id", -1) == id) {
      reply->erase("id");
      return *reply;
    }
  }
  // Matches the host's error shape, so tests treat a silent host like a failed command.
  return {{"err", "no reply from the host"}};
}

std::unique_ptr<ModbusPeer> ModbusPeer::serial(const std::string& pty, const std::string& config) {
  auto peer = std::unique_ptr<ModbusPeer>(new ModbusPeer);
  peer->log_ = peer->dir_.path() / "requests.log";
  peer->child_ =
      start_peer({"--serial", pty, "--config-json", config, "--log", peer->log_.string()},
                 peer->dir_.path(), nullptr);
  return peer;
}

std::vector<std::string> ModbusPeer::requests() const {
  std::vector<std::string> lines;
  // The log is read at call time; if it does not exist yet, the result is empty.
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

const std::string kFaultPeerScript =
    std::string(PLOVARIN_SOURCE_DIR) + "/tests/peers/fault_peer.py";

std::unique_ptr<Child> start_fault_peer(std::vector<std::string> argv, const fs::path& dir,
                                        std::string* first_line) {
  // argv is taken by value, so the script path is prepended to a copy.
  argv.insert(argv.begin(), {"/usr/bin/python3", kFaultPeerScript});
  auto child = Child::spawn(argv, (dir / "fault_peer.err").string());
  const auto line = child->read_line(20s);
  if (!line) throw std::runtime_error("the fault peer did not start");
  *first_line = *line;
  return child;
}

}  // namespace

std::unique_ptr<FaultPeer> FaultPeer::tcp(const std::string& host, uint16_t port,
                                          const std::vector<std::string>& options) {
  auto peer = std::unique_ptr<FaultPeer>(new FaultPeer);
  std::vector<std::string> argv{"--host", host, "--port", std::to_string(port)};
  argv.insert(argv.end(), options.begin(), options.end());
  std::string line;
  peer->child_ = start_fault_peer(argv, peer->dir_.path(), &line);
  // The TCP fault peer's first line is its port number alone; std::stoi throws on anything else.
  peer->port_ = static_cast<uint16_t>(std::stoi(line));
  return peer;
}

std::unique_ptr<FaultPeer> FaultPeer::serial(const std::string& pty,
                                             const std::vector<std::string>& options) {
  auto peer = std::unique_ptr<FaultPeer>(new FaultPeer);
  std::vector<std::string> argv{"--serial", pty};
  argv.insert(argv.end(), options.begin(), options.end());
  std::string line;
  peer->child_ = start_fault_peer(argv, peer->dir_.path(), &line);
  // The serial fault peer must print exactly "ready".
  if (line != "ready") throw std::runtime_error("the fault peer did not start: " + line);
  return peer;
}

uint16_t free_port_on(const std::vector<std::string>& hosts) {
  std::random_device random;
  std::uniform_int_distribution<int> pick(20000, 60000);
  // Tries up to 50 random ports in 20000–60000. A port counts as free only if a test socket binds
  // to it on every host; the socket is then closed.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto port = static_cast<uint16_t>(pick(random));
    bool free = true;
    for (const auto& host : hosts) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
      // A failed socket() also marks the port as not free.
      free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      if (!free) break;
    }
    if (free) return port;
  }
  throw std::runtime_error("no port free on every test address");
}

PtyPair::PtyPair() {
  socat_ = Child::spawn(
      {"/usr/bin/socat", "pty,raw,echo=0,link=" + ours(), "pty,raw,echo=0,link=" + device()});
  // Waits up to 500 × 10ms = 5s for socat to create both symlinks.
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(ours()) && fs::exists(device())) return;
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("socat made no pty pair");
}

// Shared by a Pending and the completion callback, so the result outlives whichever finishes
// first.
struct PendingState {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<CommandResult> result;
};

bool Commands::Pending::done() const {
  std::lock_guard lock(state->mutex);
  return state->result.has_value();
}

CommandResult Commands::Pending::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state->mutex);
  // The predicate covers both a result set before the wait and spurious wakeups. A timeout returns
  // a failed result instead of throwing.
  if (!state->done.wait_for(lock, timeout, [&] { return state->result.has_value(); }))
    return fail("test harness: no answer within the time limit");
  return *state->result;
}

// dispatcher_ receives table_ and state_, so those members must be declared before it.
Commands::Commands()
    : state_(make_managed_state()),
      table_(make_command_table()),
      dispatcher_(table_, state_, *this) {}

Commands::~Commands() {
  // Waits for commands still in flight before their callbacks can touch a destroyed Commands; the
  // return value is ignored.
  dispatcher_.wait_idle(30s);
}

void Commands::emit(const std::string& name, const Json& payload) {
  std::lock_guard lock(events_mutex_);
  events_.push_back({name, payload});
  // Notifying under the lock wakes wait_for_events, which rechecks the count.
  event_sent_.notify_all();
}

std::vector<Event> Commands::events() const {
  std::lock_guard lock(events_mutex_);
  return events_;
}

std::vector<Json> Commands::payloads(const std::string& name) const {
  std::lock_guard lock(events_mutex_);
  std::vector<Json> out;
  for (const auto& event : events_)
    if (event.name == name) out.push_back(event.payload);
  return out;
}

bool Commands::wait_for_events(const std::string& name, size_t count,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock lock(events_mutex_);
  // Counts earlier events too: with count 2 and one "x" already recorded, the call returns once a
  // second "x" arrives.
  return event_sent_.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
             return e.name == name;
           })) >= count;
  });
}

Commands::Pending Commands::start(const std::string& name, const Json& args) {
  Pending pending{std::make_shared<PendingState>()};
  auto state = pending.state;
  Json wire;
  // A round trip through text hands the dispatcher the arguments as they would arrive off the
  // wire.
  parse_json_lenient(dump_json(args), wire);
  // The callback may run on another thread or before invoke returns; either way the result is set
  // under the mutex.
  const bool known = dispatcher_.invoke(name, &wire, [state](CommandResult result) {
    std::lock_guard lock(state->mutex);
    state->result = std::move(result);
    state->done.notify_all();
  });
  if (!known) {
    // No notify is needed, since wait checks the result before it blocks.
    std::lock_guard lock(state->mutex);
    state->result = fail("unknown command " + name);
  }
  return pending;
}

CommandResult Commands::call(const std::string& name, const Json& args) {
  return start(name, args).wait();
}

std::string Commands::connect_tcp(uint16_t port, uint8_t slave_id) {
  const auto result =
      call("connect_tcp", {{"ip", "127.0.0.1"}, {"port", port}, {"slaveId", slave_id}});
  if (result.error || !result.value.is_string())
    throw std::runtime_error("connect failed: " + outcome(result));
  return result.value.get<std::string>();
}

// An error comes back as its bare text, while a value [1,2] gives "ok [1,2]", so tests compare
// error messages directly.
std::string outcome(const CommandResult& result) {
  if (result.error) return *result.error;
  return "ok " + dump_json(result.value);
}

}  // namespace plovarin::connection::testing
