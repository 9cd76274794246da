/*
 * Tests the Dispatcher, which finds a command by its exact name in a CommandTable and runs its
 * handler either on the calling thread (Runs::MainThread) or on another thread (Runs::Task),
 * giving it an Args decoder and a Context over the shared ManagedState. Each call that invoke
 * accepts in these tests gets one reply through the ReplyFn passed to invoke. Replies records each
 * reply and the thread it came from under a mutex, so a test can wait for a count. Throwing
 * handlers, refused arguments, missing registered state and unknown names are covered, and the
 * real table from make_command_table is run for greet and for argument refusals.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/db_state.hpp"
#include "lib/dispatcher.hpp"

namespace plovarin {
namespace {

using namespace std::chrono_literals;

// Drops every event; these tests look only at replies.
class NoEvents : public EventSink {
 public:
  void emit(const std::string&, const Json&) override {}
};

// Collects the replies of a dispatcher, from whatever thread they come.
struct Replies {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, CommandResult>> received;  // call tag, reply
  std::vector<std::thread::id> threads;

  // Each reply is stored with the tag given here, because task replies can come in any order; the
  // thread id shows where the reply was sent from.
  ReplyFn for_call(std::string tag) {
    return [this, tag](CommandResult result) {
      std::lock_guard guard(mutex);
      received.emplace_back(tag, std::move(result));
      threads.push_back(std::this_thread::get_id());
      changed.notify_all();
    };
  }
  // Waits up to 10 s for at least count replies; false means they did not all arrive in time.
  bool wait_for(size_t count) {
    std::unique_lock guard(mutex);
    return changed.wait_for(guard, 10s, [&] { return received.size() >= count; });
  }
};

// state has nothing registered by a set-up step, which the db_state test relies on.
struct DispatchFixture : ::testing::Test {
  ManagedState state = make_managed_state();
  NoEvents events;
  Replies replies;
};

// text is empty when refused, so the refusal is checked before *text is used.
CommandResult echo(Args& args, Context&) {
  const auto text = args.text("text");
  if (args.refusal()) return fail(*args.refusal());
  return ok(*text);
}

TEST_F(DispatchFixture, AThrowingHandlerBecomesAnErrorReplyOnEitherThread) {
  CommandTable table;
  table.add("boom_main", Runs::MainThread,
            [](Args&, Context&) -> CommandResult { throw std::runtime_error("exploded"); });
  table.add("boom_task", Runs::Task,
            [](Args&, Context&) -> CommandResult { throw std::runtime_error("exploded"); });
  table.add("odd_throw", Runs::Task, [](Args&, Context&) -> CommandResult { throw 42; });
  Dispatcher dispatcher(table, state, events);
  const Json args = Json::object();
  for (const char* name : {"boom_main", "boom_task", "odd_throw"})
    ASSERT_TRUE(dispatcher.invoke(name, &args, replies.for_call(name)));
  // All three replies are awaited first, then wait_idle lets every task finish before the
  // dispatcher goes away.
  ASSERT_TRUE(replies.wait_for(3));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  for (const auto& [name, result] : replies.received) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find(name), std::string::npos) << *result.error;
    // A thrown int carries no message, so for odd_throw only the command name is looked for in the
    // error.
    if (name != "odd_throw") {
      EXPECT_NE(result.error->find("exploded"), std::string::npos);
    }
  }
}

TEST_F(DispatchFixture, AMainThreadCommandAnswersBeforeInvokeReturnsOnTheCallingThread) {
  CommandTable table;
  table.add("echo", Runs::MainThread, echo);
  Dispatcher dispatcher(table, state, events);
  const Json args = {{"text", "hi"}};
  ASSERT_TRUE(dispatcher.invoke("echo", &args, replies.for_call("echo")));
  // No waiting: a main-thread command has replied on this same thread by the time invoke returns.
  ASSERT_EQ(replies.received.size(), 1u);
  EXPECT_EQ(replies.received[0].second.value, "hi");
  EXPECT_EQ(replies.threads[0], std::this_thread::get_id());
}

TEST_F(DispatchFixture, ATaskCommandAnswersExactlyOnceFromAnotherThread) {
  CommandTable table;
  table.add("echo", Runs::Task, echo);
  Dispatcher dispatcher(table, state, events);
  const Json good = {{"text", "hi"}};
  const Json bad = {{"text", 5}};
  ASSERT_TRUE(dispatcher.invoke("echo", &good, replies.for_call("good")));
  ASSERT_TRUE(dispatcher.invoke("echo", &bad, replies.for_call("bad")));
  // A raw payload refuses `text` just as the number 5 does.
  ASSERT_TRUE(dispatcher.invoke("echo", nullptr, replies.for_call("raw")));
  ASSERT_TRUE(replies.wait_for(3));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  std::this_thread::sleep_for(50ms);  // room for a wrong second reply to show up
  // The lock is held while reading because task threads could still append.
  std::lock_guard guard(replies.mutex);
  ASSERT_EQ(replies.received.size(), 3u);
  for (size_t i = 0; i < replies.received.size(); ++i) {
    const auto& [tag, result] = replies.received[i];
    EXPECT_NE(replies.threads[i], std::this_thread::get_id());
    if (tag == "good") {
      EXPECT_FALSE(result.error);
      EXPECT_EQ(result.value, "hi");
    } else {
      ASSERT_TRUE(result.error) << tag;
      EXPECT_NE(result.error->find("`text`"), std::string::npos) << *result.error;
    }
  }
}

TEST_F(DispatchFixture, TaskCommandsRunConcurrentlyAndEachCallGetsItsOwnAnswer) {
  // "first" cannot finish before "second" has run: a dispatcher that ran tasks one at a
  // time would answer neither.
  std::mutex mutex;
  std::condition_variable cv;
  bool second_ran = false;
  CommandTable table;
  table.add("first", Runs::Task, [&](Args&, Context&) {
    std::unique_lock guard(mutex);
    // Waits at most 10 s, so a dispatcher that runs tasks one at a time fails the test instead of
    // hanging it.
    const bool released = cv.wait_for(guard, 10s, [&] { return second_ran; });
    return released ? ok("first") : fail("never released");
  });
  table.add("second", Runs::Task, [&](Args&, Context&) {
    std::lock_guard guard(mutex);
    second_ran = true;
    cv.notify_all();
    return ok("second");
  });
  Dispatcher dispatcher(table, state, events);
  const Json args = Json::object();
  ASSERT_TRUE(dispatcher.invoke("first", &args, replies.for_call("first")));
  ASSERT_TRUE(dispatcher.invoke("second", &args, replies.for_call("second")));
  ASSERT_TRUE(replies.wait_for(2));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  // Each reply value equals its own call's tag, so no answer went to the wrong call.
  for (const auto& [tag, result] : replies.received) EXPECT_EQ(result.value, tag);
}

TEST_F(DispatchFixture, ACommandWithoutArgumentsRunsWhateverAccompaniesIt) {
  CommandTable table;
  // The handler reads no arguments, so an array, an object and a raw payload all give a null ok
  // value.
  table.add("stop_scan", Runs::Task, [](Args&, Context&) { return ok(); });
  Dispatcher dispatcher(table, state, events);
  const Json array = Json::array({1, 2});
  const Json object = {{"anything", true}};
  ASSERT_TRUE(dispatcher.invoke("stop_scan", &array, replies.for_call("array")));
  ASSERT_TRUE(dispatcher.invoke("stop_scan", &object, replies.for_call("object")));
  ASSERT_TRUE(dispatcher.invoke("stop_scan", nullptr, replies.for_call("raw")));
  ASSERT_TRUE(replies.wait_for(3));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  for (const auto& [tag, result] : replies.received) {
    EXPECT_FALSE(result.error) << tag << ": " << *result.error;
    EXPECT_TRUE(result.value.is_null()) << tag;
  }
}

TEST_F(DispatchFixture, MissingRegisteredStateRefusesTheCallNamingKeyAndCommand) {
  ASSERT_FALSE(state.db_state);  // registered only by the set-up step
  CommandTable table;
  table.add("list_profiles", Runs::Task, [](Args& args, Context& context) {
    // With no db state registered, context.db_state records a refusal on args that names dbState
    // and the command.
    const auto db = context.db_state(args);
    if (args.refusal()) return fail(*args.refusal());
    return ok(db != nullptr);
  });
  Dispatcher dispatcher(table, state, events);
  const Json args = Json::object();
  ASSERT_TRUE(dispatcher.invoke("list_profiles", &args, replies.for_call("call")));
  ASSERT_TRUE(replies.wait_for(1));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  const auto& result = replies.received[0].second;
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->find("dbState"), std::string::npos) << *result.error;
  EXPECT_NE(result.error->find("list_profiles"), std::string::npos) << *result.error;
}

TEST_F(DispatchFixture, GreetFillsInTheNameExactlyAndIsFoundOnlyByItsExactName) {
  const CommandTable table = make_command_table();
  Dispatcher dispatcher(table, state, events);
  struct GreetCase {
    const char* command;
    const char* args;
    std::optional<std::string> answer;  // nullopt: an error reply
  };
  // The name is copied into the greeting unchanged, braces and quotes included, and an empty name
  // gives "Hello, !". Extra keys are ignored; a missing, numeric or null name is refused naming
  // `name`.
  const GreetCase cases[] = {
      {"greet", R"({"name":"Ada"})", "Hello, Ada! Welcome to Plovarin Diagnostics."},
      {"greet", R"({"name":"Ada","extra":1})", "Hello, Ada! Welcome to Plovarin Diagnostics."},
      {"greet", R"({"name":""})", "Hello, ! Welcome to Plovarin Diagnostics."},
      {"greet", R"({"name":" {} \"x\" "})", "Hello,  {} \"x\" ! Welcome to Plovarin Diagnostics."},
      {"greet", R"({})", std::nullopt},
      {"greet", R"({"name":5})", std::nullopt},
      {"greet", R"({"name":null})", std::nullopt},
  };
  for (const GreetCase& c : cases) {
    SCOPED_TRACE(c.args);
    const Json args = Json::parse(c.args);
    // A fresh Replies per call; its size is checked right after invoke, since greet has replied by
    // the time invoke returns.
    Replies one;
    ASSERT_TRUE(dispatcher.invoke(c.command, &args, one.for_call("greet")));
    ASSERT_EQ(one.received.size(), 1u);
    const CommandResult& result = one.received[0].second;
    if (c.answer) {
      EXPECT_FALSE(result.error);
      EXPECT_EQ(result.value, *c.answer);
    } else {
      ASSERT_TRUE(result.error);
      EXPECT_NE(result.error->find("`name`"), std::string::npos) << *result.error;
    }
  }
  // Lookup is exact in case and spaces: prefixes, longer names and the empty name are unknown, so
  // invoke returns false and no reply arrives.
  for (const char* unknown : {"Greet", "greet ", "", " greet", "gree", "greetings"}) {
    SCOPED_TRACE(std::string("name '") + unknown + "'");
    const Json args = {{"name", "x"}};
    Replies none;
    EXPECT_FALSE(dispatcher.invoke(unknown, &args, none.for_call("x")));
    EXPECT_TRUE(none.received.empty());
  }
}

// A loopback port that nothing listens on: bound once, then released.
uint16_t closed_loopback_port() {
  // addr is zeroed, so its port is 0 and the kernel picks a free one, which getsockname reports.
  // The socket is closed without listening, so a connection there is refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size), 0);
  close(fd);
  return ntohs(addr.sin_port);
}

// All calls go out before any reply is awaited; each reply is matched back to its case through the
// index used as its tag.
TEST_F(DispatchFixture, ArgumentsOfTheRealTableAreRefusedBeforeTheHandlerActs) {
  const CommandTable table = make_command_table();
  Dispatcher dispatcher(table, state, events);
  const std::string port = std::to_string(closed_loopback_port());
  struct TableCase {
    const char* command;
    std::string args;
    const char* refused_key;         // null: the handler runs
    const char* handler_error = "";  // what the handler answers when it runs
  };
  const TableCase cases[] = {
      {"connect_tcp", R"({"ip":"127.0.0.1","port":"502","slaveId":1})", "port"},
      {"connect_tcp", R"({"ip":"127.0.0.1","port":502.0,"slaveId":1})", "port"},
      {"connect_tcp", R"({"ip":"127.0.0.1","port":65536,"slaveId":1})", "port"},
      {"connect_tcp", R"({"ip":"127.0.0.1","port":-1,"slaveId":1})", "port"},
      {"connect_tcp", R"({"ip":"127.0.0.1","port":)" + port + R"(,"slaveId":1,"state":{}})",
       nullptr, "Connection failed: "},
      {"write_single_coil", R"({"address":0,"value":1})", "value"},
      {"read_registers", R"({"functionCode":3,"startAddress":0,"count":1,"connectionId":7})",
       "connectionId"},
      {"read_registers", R"({"functionCode":3,"startAddress":0,"count":1,"connectionId":null})",
       nullptr, "No active connection"},
      {"list_connections", R"([1,2,3])", nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Json args = Json::parse(cases[i].args);
    ASSERT_TRUE(dispatcher.invoke(cases[i].command, &args, replies.for_call(std::to_string(i))));
  }
  ASSERT_TRUE(replies.wait_for(std::size(cases)));
  ASSERT_TRUE(dispatcher.wait_idle(10s));
  for (const auto& [tag, result] : replies.received) {
    const TableCase& c = cases[std::stoul(tag)];
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const std::string error = result.error.value_or("");
    if (c.refused_key) {
      // A refusal text contains "invalid args" followed by the key in backquotes.
      EXPECT_NE(error.find("invalid args `" + std::string(c.refused_key) + "`"), std::string::npos)
          << error;
    } else {
      // rfind at position 0 tests for a prefix: the error starts with handler_error. The next line
      // requires an error exactly when handler_error is not empty.
      EXPECT_EQ(error.rfind(c.handler_error, 0), 0u) << error;
      EXPECT_EQ(error.empty(), *c.handler_error == '\0') << error;
    }
  }
}

}  // namespace
}  // namespace plovarin
