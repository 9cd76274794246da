// The pure parts of the scans: address parsing, type hints, batch planning, progress
// counts, and the scan loops driven by fake probes and reads.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "commands/connection/serial_settings.hpp"
#include "commands/discovery/network_discovery.hpp"
#include "commands/discovery/parse_ip.hpp"
#include "commands/modbus/register_scan.hpp"
#include "commands/modbus/scan_plan.hpp"
#include "commands/modbus/type_hint.hpp"
#include "lib/json.hpp"

namespace plovarin {
namespace {

using discovery::parse_ip;

std::string parsed(const std::string& text) {
  const auto result = parse_ip(text);
  if (const auto* failure = std::get_if<std::string>(&result)) return *failure;
  return discovery::format_ip(std::get<discovery::Ipv4>(result));
}

// The cases set the rules: a leading plus and leading zeros are accepted inside an octet, and a
// part count other than four reports the whole text. Otherwise the first octet that is empty,
// negative, padded with a space, above 255 or too long for an integer is named, so "1.2.x.400"
// names x and not 400.
TEST(ParseIp, TakesFourDecimalOctetsAndNamesTheFirstBadPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.1.7", "192.168.1.7"},
      {"192.168.01.+7", "192.168.1.7"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"000000000010.0.0.1", "10.0.0.1"},
      {"192.168.1", "Invalid IP: 192.168.1"},
      {"1.2.3.4.5", "Invalid IP: 1.2.3.4.5"},
      {"", "Invalid IP: "},
      {"-1", "Invalid IP: -1"},
      {" 1", "Invalid IP:  1"},
      {"192.168.1.300", "Invalid IP octet: 300"},
      {"192.168.1.256", "Invalid IP octet: 256"},
      {"192.168.1.-1", "Invalid IP octet: -1"},
      {"192.168.1. 1", "Invalid IP octet:  1"},
      {"192.168.1.1 ", "Invalid IP octet: 1 "},
      {"192..1.1", "Invalid IP octet: "},
      {"1.2.3.+", "Invalid IP octet: +"},
      {"1.2.3.++4", "Invalid IP octet: ++4"},
      {"1.2.x.400", "Invalid IP octet: x"},
      {"1.2.3.99999999999999999999", "Invalid IP octet: 99999999999999999999"},
  };
  // The input is streamed after a failed check so that a failing case names itself.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << text;
}

TEST(ParseIp, ARangeIsCountedInFullAndItsEndsInOrder) {
  // Returns the failure text or the range's count in decimal, so errors and counts compare in the
  // same way.
  const auto count = [](const char* start, const char* end) -> std::string {
    const auto range = discovery::parse_range(start, end);
    if (const auto* failure = std::get_if<std::string>(&range)) return *failure;
    return std::to_string(std::get<discovery::AddressRange>(range).count);
  };
  EXPECT_EQ(count("192.168.1.1", "192.168.1.1"), "1");
  EXPECT_EQ(count("127.0.0.1", "127.255.255.254"), "16777214");
  // Both ends are inclusive, so the full space counts 2^32 = 4294967296, which is one more than
  // fits in 32 bits.
  EXPECT_EQ(count("0.0.0.0", "255.255.255.255"), "4294967296");
  EXPECT_EQ(count("10.0.0.9", "10.0.0.2"), "End IP must be >= start IP");
  EXPECT_EQ(count("10.0.0", "10.0.0.300"), "Invalid IP: 10.0.0");  // start first
  EXPECT_EQ(count("10.0.0.1", "10.0.0.300"), "Invalid IP octet: 300");
}

// The rule order the cases imply: zero wins first, even after a float-like previous word. Next, a
// word whose two bytes both lie in 0x20..0x7E is ASCII?, so 0x4120 never reaches the float rule.
// Next, 0x3F00 through 0x4700 is Float32?. Next, a word whose previous word was in that band is
// Float32?. Everything else is UInt16.
TEST(TypeHint, FirstMatchingRuleWins) {
  struct Case {
    uint16_t value;
    std::optional<uint16_t> previous;
    const char* hint;
  };
  const Case cases[] = {
      {0, std::nullopt, "Zero"},
      {0, 0x4300, "Zero"},
      {0x4142, std::nullopt, "ASCII?"},
      {0x4120, std::nullopt, "ASCII?"},  // printable, before the float rule
      {0x2020, std::nullopt, "ASCII?"},
      {0x7E7E, std::nullopt, "ASCII?"},
      {0x7F41, std::nullopt, "UInt16"},
      {0x411F, std::nullopt, "Float32?"},  // low byte not printable
      {0x4300, std::nullopt, "Float32?"},
      {0x3F00, std::nullopt, "Float32?"},
      {0x4700, std::nullopt, "Float32?"},
      {0x4701, std::nullopt, "UInt16"},
      {0x3EFF, std::nullopt, "UInt16"},
      {0x1234, 0x4300, "Float32?"},
      {0x1234, std::nullopt, "UInt16"},
      {0x1234, 0x1234, "UInt16"},
      {1, std::nullopt, "UInt16"},  // a coil that is on
      {0xFFFF, 0x4701, "UInt16"},
  };
  // std::hex prints a failing value the way it is written in the table.
  for (const auto& c : cases)
    EXPECT_STREQ(scan::detect_type_hint(c.value, c.previous), c.hint) << std::hex << c.value;
}

TEST(ScanPlan, BatchesCoverTheRangeWithoutPassingItsEnd) {
  // 65536 addresses in batches of 100 give 655 full batches and one more. The 656th starts at
  // 65500 and holds the 36 that are left, so no batch runs past 65535.
  const auto whole = scan::plan_batches(0, 65535, 100);
  ASSERT_EQ(whole.size(), 656u);
  EXPECT_EQ(whole[654].address, 65400);
  EXPECT_EQ(whole.back().address, 65500);
  EXPECT_EQ(whole.back().count, 36);

  // The single address 65535 still gives one batch of one, and an end below the start gives no
  // batches.
  const auto last = scan::plan_batches(65535, 65535, 125);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].count, 1);
  EXPECT_TRUE(scan::plan_batches(10, 9, 125).empty());
  EXPECT_EQ(scan::plan_batches(0, 65535, 1).size(), 65536u);

  // batch_limit clamps the requested size into 1..125, so 0 becomes 1 and 200 becomes 125.
  EXPECT_EQ(scan::batch_limit(0), 1);
  EXPECT_EQ(scan::batch_limit(1), 1);
  EXPECT_EQ(scan::batch_limit(125), 125);
  EXPECT_EQ(scan::batch_limit(200), 125);
  EXPECT_EQ(scan::batch_limit(500), 125);

  // scan_total counts end - start + 1, both ends included; the reversed range 10..5 counts as 1,
  // not 0.
  EXPECT_EQ(scan::scan_total(0, 65535), 65536u);
  EXPECT_EQ(scan::scan_total(7, 7), 1u);
  EXPECT_EQ(scan::scan_total(10, 5), 1u);
}

// Parity comes from the lowercased text, so "EVEN" and "even" both match, while "mark" or empty
// text falls back to None. Only a stop-bit value of 2 gives two stop bits; 0 and 3 give one.
TEST(SerialDiscoverySettings, ParityByLowerCasedTextAndTwoStopBitsOnlyFor2) {
  using Parity = modbus::SerialSettings::Parity;
  const std::tuple<const char*, uint8_t, Parity, uint8_t> cases[] = {
      {"Even", 1, Parity::Even, 1}, {"EVEN", 2, Parity::Even, 2}, {"even", 3, Parity::Even, 1},
      {"ODD", 0, Parity::Odd, 1},   {"mark", 2, Parity::None, 2}, {"", 1, Parity::None, 1},
  };
  for (const auto& [text, stop_bits, parity, stops] : cases) {
    const auto settings =
        connection::serial_settings("/dev/x", 9600, 8, text, stop_bits, std::chrono::seconds(1));
    EXPECT_EQ(settings.parity, parity) << text;
    EXPECT_EQ(settings.stop_bits, stops) << text << " " << int(stop_bits);
    EXPECT_EQ(settings.data_bits, 8);
  }
}

// ---- the discovery loop with a fake probe ----

struct Recorded {
  // Probes call emit from several threads at once (the discovery test sees at least two in
  // flight), so every write and read of events takes this lock.
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> events;
  discovery::EmitFn emit() {
    // The returned function keeps a pointer to this object, so the Recorded must outlive every
    // call to it.
    return [this](const char* name, const Json& payload) {
      std::lock_guard lock(mutex);
      events.emplace_back(name, payload);
    };
  }
  // Returns the payloads of one event name, in the order they were emitted.
  std::vector<Json> of(const std::string& name) {
    std::lock_guard lock(mutex);
    std::vector<Json> out;
    for (const auto& [event, payload] : events)
      if (event == name) out.push_back(payload);
    return out;
  }
};

TEST(NetworkDiscovery, TheWholeAddressSpaceIsProbedTenAtATimeAndCanBeStopped) {
  const auto range =
      std::get<discovery::AddressRange>(discovery::parse_range("0.0.0.0", "255.255.255.255"));
  // Shared so that the probe can set it from inside the scan; the loop reads it to stop launching
  // new probes.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> in_flight{0};
  std::atomic<int> most{0};
  std::atomic<int> probed{0};
  Recorded recorded;
  discovery::discover_network(
      range, cancel,
      [&](discovery::Ipv4 address) -> std::optional<discovery::NetworkScanResult> {
        // Counts the probes running right now and raises most to that count. On failure
        // compare_exchange_weak reloads seen, so the loop ends once most is at least now.
        const int now = ++in_flight;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The pause keeps probes overlapping long enough for concurrency to be seen.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The 500th finished probe asks the scan to stop.
        if (++probed == 500) cancel->store(true);
        --in_flight;
        // Only address 7 answers, so exactly one result is expected even though the stop comes
        // much later.
        if (address == 7) return discovery::NetworkScanResult{"0.0.0.7", 502, true, 1, 2, 0};
        return std::nullopt;
      },
      recorded.emit());

  // At most ten probes run together, and at least two overlapped.
  EXPECT_LE(most.load(), 10);
  EXPECT_GE(most.load(), 2);
  const auto progress = recorded.of("discovery_progress");
  // There is one progress event per finished probe, including probes that finish after the stop.
  ASSERT_EQ(progress.size(), static_cast<size_t>(probed.load()));
  EXPECT_LT(probed.load(), 500 + 10);  // only probes under way finish after the stop
  uint64_t highest = 0;
  for (const auto& p : progress) {
    EXPECT_EQ(p["total"], 4294967295u);  // 2^32 addresses, capped to the field
    highest = std::max<uint64_t>(highest, p["scanned"].get<uint64_t>());
  }
  // scanned rises by one per finished probe, so its largest value equals the number of progress
  // events.
  EXPECT_EQ(highest, progress.size());
  const auto results = recorded.of("discovery_result");
  ASSERT_EQ(results.size(), 1u);
  // The field order in the dumped result follows the NetworkScanResult fields given above.
  EXPECT_EQ(dump_json(results[0]),
            R"({"ip":"0.0.0.7","port":502,"responded":true,"slave_id":1,"exception_code":2,)"
            R"("response_time_ms":0})");
}

TEST(NetworkDiscovery, OneAddressGivesOneProgressAtAHundredPercent) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  Recorded recorded;
  // A one-address range built directly, with a probe that never answers.
  discovery::discover_network(
      {0xC0A80101, 1}, cancel, [](discovery::Ipv4) { return std::nullopt; }, recorded.emit());
  const auto progress = recorded.of("discovery_progress");
  ASSERT_EQ(progress.size(), 1u);
  // scanned 1 of total 1 gives percent 100.0, and no result event is emitted.
  EXPECT_EQ(dump_json(progress[0]), R"({"scanned":1,"total":1,"percent":100.0})");
}

// ---- the register scan loop with fake reads ----

using ReadOutcome = std::variant<modbus::Result<std::vector<uint16_t>>, std::string>;

struct FakeDevice {
  std::vector<std::string> requests;
  // answer decides each reply: either a Modbus result (values or a device exception) or a text,
  // which the scan treats as a lost link.
  std::function<ReadOutcome(uint8_t, uint16_t, uint16_t)> answer;
  scan::ReadFn read() {
    // Each read is logged as "code address count" before it is answered, so tests can check
    // exactly which requests were made.
    return [this](uint8_t code, uint16_t address, uint16_t count) {
      requests.push_back(std::to_string(code) + " " + std::to_string(address) + " " +
                         std::to_string(count));
      return answer(code, address, count);
    };
  }
};

// Flattens every event into "name json", in order; it reads without the lock, and is only called
// after the scan has returned.
std::vector<std::string> texts(Recorded& recorded) {
  std::vector<std::string> out;
  for (const auto& [name, payload] : recorded.events)
    out.push_back(name + " " + dump_json(payload));
  return out;
}

TEST(RegisterScan, AnAnswerWithMoreValuesThanAskedReportsOnlyTheBatchsAddresses) {
  FakeDevice device;
  device.answer = [](uint8_t, uint16_t, uint16_t) -> ReadOutcome {
    // Five values come back for a request of two; 0x4300 is 17152 and 0x1234 is 4660.
    return modbus::Result<std::vector<uint16_t>>(std::vector<uint16_t>{0x4300, 0x1234, 5, 6, 7});
  };
  Recorded recorded;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The request is function codes {3}, start 65534, end 65535, batch size 10; on success
  // run_register_scan returns an empty value.
  EXPECT_FALSE(
      scan::run_register_scan({{3}, 65534, 65535, 10}, cancel, device.read(), recorded.emit()));
  // The batch of 10 is cut to the two addresses left up to 65535.
  EXPECT_EQ(device.requests, std::vector<std::string>{"3 65534 2"});
  // Only 65534 and 65535 are reported. 4660 is Float32? because the word before it, 0x4300, lies
  // in the float band. Results come first, then one progress for the batch, then the completion
  // for the code.
  EXPECT_EQ(
      texts(recorded),
      (std::vector<std::string>{
          R"(scan_result {"function_code":3,"address":65534,"value":17152,"data_type_hint":"Float32?"})",
          R"(scan_result {"function_code":3,"address":65535,"value":4660,"data_type_hint":"Float32?"})",
          R"(scan_progress {"function_code":3,"scanned":2,"total":2,"percent":100.0,"found_count":2})",
          R"(scan_complete {"function_code":3,"total_found":2})",
      }));
}

TEST(RegisterScan, EdgesOfTheRangeAndTheCodeList) {
  struct Case {
    const char* name;
    scan::ScanRequest request;
    std::vector<std::string> events;
  };
  // Each listed code gets its own completion even when the range is empty, and an empty code list
  // emits nothing at all.
  const Case cases[] = {
      {"start above end: only the completion",
       {{3, 4}, 9, 2, 10},
       {R"(scan_complete {"function_code":3,"total_found":0})",
        R"(scan_complete {"function_code":4,"total_found":0})"}},
      {"no function codes: nothing", {{}, 0, 10, 10}, {}},
      {"the last address alone",
       {{4}, 65535, 65535, 125},
       {R"(scan_result {"function_code":4,"address":65535,"value":0,"data_type_hint":"Zero"})",
        R"(scan_progress {"function_code":4,"scanned":1,"total":1,"percent":100.0,"found_count":1})",
        R"(scan_complete {"function_code":4,"total_found":1})"}},
  };
  for (const auto& c : cases) {
    FakeDevice device;
    // Every read returns as many zeros as were asked for, so each address is found with the hint
    // Zero.
    device.answer = [](uint8_t, uint16_t, uint16_t count) -> ReadOutcome {
      return modbus::Result<std::vector<uint16_t>>(std::vector<uint16_t>(count, 0));
    };
    Recorded recorded;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(scan::run_register_scan(c.request, cancel, device.read(), recorded.emit()));
    EXPECT_EQ(texts(recorded), c.events) << c.name;
  }
}

TEST(RegisterScan, ALostLinkEndsTheScanWithTheRegistryTextAndNoCompletion) {
  FakeDevice device;
  int calls = 0;
  // Every call except the second returns device exception 2; the second returns the lost-link
  // text.
  device.answer = [&](uint8_t, uint16_t, uint16_t) -> ReadOutcome {
    if (++calls == 2) return std::string("No active connection");
    return modbus::Result<std::vector<uint16_t>>(modbus::DeviceException{2});
  };
  Recorded recorded;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The first batch is refused, so the second request is the first single read.
  EXPECT_EQ(scan::run_register_scan({{3}, 0, 99, 50}, cancel, device.read(), recorded.emit()),
            "No active connection");
  // After the batch 0..49 is refused, the scan reads address 0 alone, and that read ends the scan.
  EXPECT_EQ(device.requests, (std::vector<std::string>{"3 0 50", "3 0 1"}));
  // No result, progress or completion is emitted before the scan stops.
  EXPECT_TRUE(recorded.events.empty());
}

}  // namespace
}  // namespace plovarin
