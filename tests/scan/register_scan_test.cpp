// The register-space scan through the dispatcher on a registered TCP link: the fault peer
// for holes, refusals and pacing, the pymodbus peer to see which requests were sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "connection/harness.hpp"

namespace plovarin {
namespace {

using connection::testing::Commands;
using connection::testing::FaultPeer;
using connection::testing::ModbusPeer;
using connection::testing::outcome;
using namespace std::chrono_literals;

Json scan_args(const std::vector<int>& codes, int start, int end, int batch) {
  return {
      {"functionCodes", codes}, {"startAddress", start}, {"endAddress", end}, {"batchSize", batch}};
}

// Turns each event into its name plus compact JSON, so whole sequences can be compared as text.
std::vector<std::string> lines(const Commands& commands) {
  std::vector<std::string> out;
  for (const auto& event : commands.events())
    out.push_back(event.name + " " + dump_json(event.payload));
  return out;
}

std::vector<int> addresses(const std::vector<Json>& results) {
  std::vector<int> out;
  for (const auto& result : results) out.push_back(result["address"].get<int>());
  return out;
}

TEST(RegisterScan, ARefusedBatchIsReadSinglyToFindTheRegistersBetweenItsHoles) {
  // Holes at 3, 5 and 7 to 9 are scanned over 0 to 19 in batches of 10. The first batch hits holes
  // and is refused, so its registers are read singly, finding 0, 1, 2, 4 and 6. The second batch
  // reads whole, bringing the count to 15.
  const auto device = FaultPeer::tcp("127.0.0.1", 0, {"--holes", "3,5,7-9"});
  Commands commands;
  commands.connect_tcp(device->port());
  EXPECT_EQ(outcome(commands.call("scan_registers", scan_args({3}, 0, 19, 10))), "ok null");

  const auto results = commands.payloads("scan_result");
  EXPECT_EQ(addresses(results),
            (std::vector<int>{0, 1, 2, 4, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  // This peer answers each register with its own address as the value.
  for (const auto& result : results) EXPECT_EQ(result["value"], result["address"]);
  EXPECT_EQ(results[0]["data_type_hint"], "Zero");
  const auto progress = commands.payloads("scan_progress");
  ASSERT_EQ(progress.size(), 2u);
  // After the first batch 10 of 20 are scanned (50.0%) with 5 found.
  EXPECT_EQ(dump_json(progress[0]),
            R"({"function_code":3,"scanned":10,"total":20,"percent":50.0,"found_count":5})");
  EXPECT_EQ(dump_json(progress[1]),
            R"({"function_code":3,"scanned":20,"total":20,"percent":100.0,"found_count":15})");
  EXPECT_EQ(lines(commands).back(), R"(scan_complete {"function_code":3,"total_found":15})");
  EXPECT_TRUE(commands.payloads("scan_error").empty());
}

TEST(RegisterScan, AOneRegisterBatchRefusedWithCodesOneToThreeIsReported) {
  // The fault peer answers a request at 1000 + N with exception N.
  const auto device = FaultPeer::tcp("127.0.0.1", 0, {});
  Commands commands;
  commands.connect_tcp(device->port());
  // Addresses 1001 to 1006 one at a time answer exceptions 1 to 6. Only codes 1 to 3 become
  // errors, while every batch still gets a progress.
  EXPECT_EQ(outcome(commands.call("scan_registers", scan_args({4}, 1001, 1006, 1))), "ok null");
  const auto errors = commands.payloads("scan_error");
  ASSERT_EQ(errors.size(), 3u);
  for (int code = 1; code <= 3; ++code)
    EXPECT_EQ(dump_json(errors[code - 1]),
              R"({"function_code":4,"address":)" + std::to_string(1000 + code) +
                  R"(,"exception_code":)" + std::to_string(code) + "}");
  EXPECT_EQ(commands.payloads("scan_progress").size(), 6u);
  EXPECT_TRUE(commands.payloads("scan_result").empty());
}

TEST(RegisterScan, AnUnreadableFunctionCodeSendsNoRequestButRunsItsProgress) {
  // Only coil 1 is set on this peer.
  const auto device = ModbusPeer::tcp(R"({"coils": {"1": 1}})");
  Commands commands;
  commands.connect_tcp(device->port());
  // Function code 7 comes first and code 1 second, over 0 to 2 in batches of 2, giving progress at
  // 2 and then 3 of 3 (2/3 shown as 66.66667).
  EXPECT_EQ(outcome(commands.call("scan_registers", scan_args({7, 1}, 0, 2, 2))), "ok null");
  EXPECT_EQ(
      lines(commands),
      (std::vector<std::string>{
          R"(scan_progress {"function_code":7,"scanned":2,"total":3,"percent":66.66667,"found_count":0})",
          R"(scan_progress {"function_code":7,"scanned":3,"total":3,"percent":100.0,"found_count":0})",
          R"(scan_complete {"function_code":7,"total_found":0})",
          R"(scan_result {"function_code":1,"address":0,"value":0,"data_type_hint":"Zero"})",
          R"(scan_result {"function_code":1,"address":1,"value":1,"data_type_hint":"UInt16"})",
          R"(scan_progress {"function_code":1,"scanned":2,"total":3,"percent":66.66667,"found_count":2})",
          R"(scan_result {"function_code":1,"address":2,"value":0,"data_type_hint":"Zero"})",
          R"(scan_progress {"function_code":1,"scanned":3,"total":3,"percent":100.0,"found_count":3})",
          R"(scan_complete {"function_code":1,"total_found":3})",
      }));
  // Only two requests reached the peer, one per batch of function code 1; code 7 sent none.
  EXPECT_EQ(device->requests(), (std::vector<std::string>{"1 1 0", "1 1 2"}));
}

TEST(RegisterScan, TheDiscoverysStopSkipsTheRestOfAFallbackAndTheLaterCodes) {
  // A hole at 0 refuses the single 100-register batch, so the scan falls back to single reads,
  // each paced by the peer.
  const auto device = FaultPeer::tcp("127.0.0.1", 0, {"--holes", "0", "--pace", "0.02"});
  Commands commands;
  commands.connect_tcp(device->port());
  const auto scan = commands.start("scan_registers", scan_args({3, 4}, 0, 99, 100));
  ASSERT_TRUE(commands.wait_for_events("scan_result", 3));
  EXPECT_EQ(outcome(commands.call("stop_scan")), "ok null");
  EXPECT_EQ(outcome(scan.wait()), "ok null");

  const auto events = lines(commands);
  const auto results = commands.payloads("scan_result");
  // The stop comes after three results, so far fewer than 50 single reads ran.
  EXPECT_LT(results.size(), 50u);
  ASSERT_GE(events.size(), 2u);
  // After the stop, code 3 jumps to 100 of 100 and completes, and nothing is sent for code 4.
  EXPECT_EQ(
      events[events.size() - 2],
      R"(scan_progress {"function_code":3,"scanned":100,"total":100,"percent":100.0,"found_count":)" +
          std::to_string(results.size()) + "}");
  EXPECT_EQ(events.back(), R"(scan_complete {"function_code":3,"total_found":)" +
                               std::to_string(results.size()) + "}");
}

// The disconnect takes the link out of the map before it clears the active id, so a request
// queued behind it on the map finds the id but no link.
TEST(RegisterScan, DisconnectingTheActiveLinkEndsTheScanWithTheRegistrysText) {
  const auto device = FaultPeer::tcp("127.0.0.1", 0, {"--pace", "0.02"});
  Commands commands;
  commands.connect_tcp(device->port());
  const auto scan = commands.start("scan_registers", scan_args({3}, 0, 9999, 10));
  ASSERT_TRUE(commands.wait_for_events("scan_progress", 2));
  EXPECT_EQ(outcome(commands.call("disconnect")), "ok null");
  const std::string answer = outcome(scan.wait());
  // Either text can end the scan, depending on which check the queued request meets.
  EXPECT_TRUE(answer == "No active connection" || answer == "Connection not found") << answer;
  EXPECT_TRUE(commands.payloads("scan_complete").empty());
  // 0 to 9999 in batches of 10 would be 1000 progress events, so fewer shows the scan ended early.
  EXPECT_LT(commands.payloads("scan_progress").size(), 1000u);
}

TEST(RegisterScan, WithoutALinkTheScanAnswersAtOnceAndAStopBeforehandIsForgotten) {
  Commands commands;
  EXPECT_EQ(outcome(commands.call("stop_register_scan")), "ok null");
  EXPECT_EQ(outcome(commands.call("scan_registers", scan_args({3}, 0, 10, 10))),
            "No active connection");
  EXPECT_TRUE(commands.events().empty());

  const auto device = FaultPeer::tcp("127.0.0.1", 0, {});
  commands.connect_tcp(device->port());
  EXPECT_EQ(outcome(commands.call("stop_register_scan")), "ok null");
  // A stop given just before is forgotten; 0 to 9 in batches of 5 finds all 10 registers and
  // completes once.
  EXPECT_EQ(outcome(commands.call("scan_registers", scan_args({3}, 0, 9, 5))), "ok null");
  EXPECT_EQ(commands.payloads("scan_result").size(), 10u);
  EXPECT_EQ(commands.payloads("scan_complete").size(), 1u);
}

}  // namespace
}  // namespace plovarin
