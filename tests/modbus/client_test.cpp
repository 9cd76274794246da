/*
 * Runs a Modbus client against a scripted device, over a loopback TCP connection and over an RTU
 * serial link made from a pty pair, and checks the PDUs sent, the values returned and the exact
 * error texts. ClientLink's respond is called for each request the peer receives. It picks a
 * misbehaviour by the requested address and otherwise lets a simulated device answer. State shared
 * with the peer's thread, namely the held-back late answer and the device, is guarded by one
 * mutex. The last tests call connect_tcp directly, using ports held open by LoopbackPort.
 */
#include "modbus/client.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "modbus/serial_transport.hpp"
#include "peer_fixture.hpp"

namespace plovarin::modbus {
namespace {

using namespace std::chrono_literals;
using testing::answer_adu;
using testing::hex;
using testing::Reply;
using testing::request_pdu;
using testing::to_hex;

// Addresses at which the scripted device misbehaves; others go to the simulated device.
constexpr uint16_t kSilent = 2000;
constexpr uint16_t kLate = 2001;  // answered only later (see the late-answer test)
// The answer is written one byte at a time, 2 ms apart.
constexpr uint16_t kDripping = 2002;
// The answer names a different unit id.
constexpr uint16_t kOtherUnit = 2003;
// The answer carries the next function code up.
constexpr uint16_t kOtherFunction = 2004;
constexpr uint16_t kNewerTransaction = 2005;  // TCP; on RTU a bad CRC
// The answer's header claims a length of 65535.
constexpr uint16_t kOversized = 2006;         // TCP
// The peer closes the connection instead of answering.
constexpr uint16_t kHangUp = 2007;            // TCP
constexpr uint16_t kFlood = 2008;             // TCP: late answers without end

// This is the response timeout given to every client here, so each timed-out request takes at
// least this long.
constexpr auto kTimeout = 300ms;

// Flattens a Result into "ok", "exception N" or "error <text>", so that the assertions can compare
// one string. Anything that is neither the value nor a DeviceException is read as a ClientError.
template <class T>
std::string describe(const Result<T>& result) {
  if (std::holds_alternative<T>(result)) return "ok";
  if (const auto* exception = std::get_if<DeviceException>(&result)) {
    return "exception " + std::to_string(exception->code);
  }
  return "error " + std::get<ClientError>(result).text;
}

// A client on one side and the scripted device on the other, over TCP or a pty pair.
class ClientLink : public ::testing::TestWithParam<Framing> {
 protected:
  void SetUp() override {
    const Framing framing = GetParam();
    // The peer calls this for each request frame it receives, so respond runs on the peer's side,
    // not in the test body.
    auto script = [this, framing](const std::vector<uint8_t>& adu) {
      return respond(framing, adu);
    };
    if (framing == Framing::Tcp) {
      peer_ = testing::ScriptedPeer::tcp(script);
      // The arguments are unit id 1, a 2 s connect timeout and kTimeout for answers. The last test
      // below checks the unit id and response timeout the same way.
      auto opened = connect_tcp("127.0.0.1", peer_->port(), 1, 2s, kTimeout);
      ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(opened))
          << std::get<std::string>(opened);
      client_ = std::move(std::get<0>(opened));
    } else {
      // The pty pair comes from socat. Side b is handed to the scripted device and side a is
      // opened as the client's serial port.
      pty_ = std::make_unique<testing::PtyPair>();
      ASSERT_TRUE(pty_->ok()) << "socat did not start";
      peer_ = testing::ScriptedPeer::serial(pty_->b(), script);
      SerialSettings settings{pty_->a(), 115200, 8, SerialSettings::Parity::None, 1, kTimeout};
      auto opened = SerialTransport::open(settings);
      ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SerialTransport>>(opened))
          << std::get<std::string>(opened);
      // The raw descriptor is kept so that the RTU late-answer test can poll for bytes waiting in
      // the port's input queue.
      client_fd_ = std::get<0>(opened)->fd();
      // The serial character time derived from the settings is handed to the client together with
      // RTU framing, unit 1 and the same timeout.
      client_ = std::make_unique<Client>(std::move(std::get<0>(opened)), Framing::Rtu, 1, kTimeout,
                                         serial_char_time(settings));
    }
  }

  // The client is released before the peer, so its end of the link closes while the scripted
  // device still exists.
  void TearDown() override {
    client_.reset();
    peer_.reset();
  }

  // The address comes big-endian from PDU bytes 1 and 2. For example, a read request "03 07 D1 00
  // 01" gives 0x07D1 = 2001, which is kLate. The lock is held for the whole call, because the test
  // body also reads and trims late_.
  Reply respond(Framing framing, const std::vector<uint8_t>& adu) {
    auto pdu = request_pdu(framing, adu);
    const uint16_t address = static_cast<uint16_t>((pdu[1] << 8) | pdu[2]);
    std::lock_guard lock(mutex_);
    Reply reply;
    switch (address) {
      case kSilent:
        return reply;
      case kLate:
        // The answer is built now but held back in late_, and an empty reply leaves the client to
        // time out.
        late_ = answer_adu(framing, adu, device_.answer(pdu));
        return reply;
      case kDripping:
        // The reply is not returned here, so the normal answer below is still built and only its
        // delivery is chopped.
        reply.chunk = 1;
        reply.gap = 2ms;
        break;
      case kOtherUnit: {
        auto other = adu;
        // The low bit of the unit id is flipped: byte 6 of the TCP header or byte 0 of the RTU
        // frame. Unit 1 becomes 0, as the expected error text shows.
        other[framing == Framing::Tcp ? 6 : 0] ^= 0x01;
        reply.bytes = answer_adu(framing, other, device_.answer(pdu));
        return reply;
      }
      case kOtherFunction:
        // The simulated device answers as if it got the next function code, so a request with 3
        // gets back a reply with 4.
        pdu[0] += 1;
        break;
      case kNewerTransaction:
        reply.bytes = answer_adu(framing, adu, device_.answer(pdu));
        if (framing == Framing::Tcp) {
          // On TCP the low byte of the transaction id goes up by 5, so transaction 3 comes back as
          // 8. On RTU the last byte is altered, which the client reports as a bad CRC.
          reply.bytes[1] += 5;
        } else {
          reply.bytes.back() ^= 0x5A;
        }
        return reply;
      case kOversized:
        // This is a canned header with length FF FF. The request's transaction id is copied into
        // its first two bytes, so only the length is wrong.
        reply.bytes = hex("00 00 00 00 FF FF 01 03 02 00 00");
        reply.bytes[0] = adu[0];
        reply.bytes[1] = adu[1];
        return reply;
      case kHangUp:
        reply.close = true;
        return reply;
      case kFlood:
        return reply;  // the test floods the link instead
      default:
        break;
    }
    // A late answer held back goes out just before the next one, in the same write.
    reply.bytes = std::move(late_);
    // A moved-from vector is left in a valid but unspecified state, so it is emptied explicitly
    // before a later request can append to it again.
    late_.clear();
    const auto answer = answer_adu(framing, adu, device_.answer(pdu));
    reply.bytes.insert(reply.bytes.end(), answer.begin(), answer.end());
    return reply;
  }

  // Returns each request the peer recorded, in arrival order, reduced to its PDU in hex, so TCP
  // and RTU runs compare against the same strings.
  std::vector<std::string> sent_pdus() const {
    std::vector<std::string> pdus;
    for (const auto& adu : peer_->requests()) pdus.push_back(to_hex(request_pdu(GetParam(), adu)));
    return pdus;
  }

  std::unique_ptr<testing::PtyPair> pty_;
  std::unique_ptr<testing::ScriptedPeer> peer_;
  std::unique_ptr<Client> client_;
  int client_fd_ = -1;  // serial only
  // Guards late_ and device_, which both the peer's thread and the test body touch.
  std::mutex mutex_;
  // Keeps register and coil values across requests, so a read sees what earlier writes stored.
  testing::SimDevice device_;
  // Holds the answer of the last kLate request until it is sent, empty otherwise.
  std::vector<uint8_t> late_;
};

TEST_P(ClientLink, EveryOperationReachesTheDeviceAndComesBack) {
  EXPECT_EQ(describe(client_->write_single_register(3, 0x1234)), "ok");
  EXPECT_EQ(describe(client_->write_multiple_registers(10, {1, 2, 0xFFFF})), "ok");
  // The expected values of these reads follow from the writes made just above on the same
  // simulated device.
  auto holding = client_->read_holding_registers(9, 5);
  ASSERT_EQ(describe(holding), "ok");
  EXPECT_EQ(std::get<0>(holding), (std::vector<uint16_t>{0, 1, 2, 0xFFFF, 0}));
  auto input = client_->read_input_registers(3, 1);
  ASSERT_EQ(describe(input), "ok");
  EXPECT_EQ(std::get<0>(input), std::vector<uint16_t>{0x1235});

  EXPECT_EQ(describe(client_->write_single_coil(5, true)), "ok");
  EXPECT_EQ(describe(client_->write_single_coil(6, false)), "ok");
  const std::vector<bool> pattern{true, false, true, true, false, false, true, true, true, false};
  EXPECT_EQ(describe(client_->write_multiple_coils(20, pattern)), "ok");
  auto coils = client_->read_coils(20, 10);
  ASSERT_EQ(describe(coils), "ok");
  EXPECT_EQ(std::get<0>(coils), pattern);  // ten values, the six filler bits dropped
  auto inputs = client_->read_discrete_inputs(4, 3);
  ASSERT_EQ(describe(inputs), "ok");
  EXPECT_EQ(std::get<0>(inputs), (std::vector<bool>{false, true, false}));

  // For the coil write, 20 is 0x14 and 10 is 0x0A, with 02 data bytes. The values are packed low
  // bit first: true,false,true,true,false,false,true,true gives 1+4+8+64+128 = 0xCD, and the last
  // two give 0x01.
  EXPECT_EQ(sent_pdus(), (std::vector<std::string>{
                             "06 00 03 12 34",
                             "10 00 0A 00 03 06 00 01 00 02 FF FF",
                             "03 00 09 00 05",
                             "04 00 03 00 01",
                             "05 00 05 FF 00",
                             "05 00 06 00 00",
                             "0F 00 14 00 0A 02 CD 01",
                             "01 00 14 00 0A",
                             "02 00 04 00 03",
                         }));
}

TEST_P(ClientLink, ExceptionAnswersCarryTheDevicesCode) {
  // An address of 1000 plus a code makes the simulated device answer with that exception code, for
  // codes from 1 through 255.
  for (uint8_t code : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 255}) {
    const auto address = static_cast<uint16_t>(1000 + code);
    EXPECT_EQ(describe(client_->read_holding_registers(address, 1)),
              "exception " + std::to_string(code));
  }
  EXPECT_EQ(describe(client_->read_coils(1002, 1)), "exception 2");
  EXPECT_EQ(describe(client_->write_single_register(1007, 1)), "exception 7");
  EXPECT_EQ(describe(client_->write_multiple_coils(1003, {true})), "exception 3");
}

TEST_P(ClientLink, OversizedWritesAreRefusedWithoutSendingAnything) {
  // The largest accepted write fits a 253-byte PDU. 123 registers take 1+2+2+1+246 = 252 bytes and
  // 124 take 254. 1976 coils need 247 data bytes, giving 253 bytes, while 1977 need 248, giving
  // 254.
  EXPECT_EQ(describe(client_->write_multiple_registers(0, std::vector<uint16_t>(124))),
            "error request PDU size exceeded");
  EXPECT_EQ(describe(client_->write_multiple_coils(0, std::vector<bool>(1977))),
            "error request PDU size exceeded");
  EXPECT_TRUE(peer_->requests().empty());

  EXPECT_EQ(describe(client_->write_multiple_registers(0, std::vector<uint16_t>(123, 7))), "ok");
  EXPECT_EQ(describe(client_->write_multiple_coils(0, std::vector<bool>(1976, true))), "ok");
  EXPECT_EQ(peer_->requests().size(), 2u);
}

// The client does not reject a count of zero. It sends it as given and accepts an empty answer.
TEST_P(ClientLink, CountsAreSentUnchanged) {
  auto none = client_->read_holding_registers(0, 0);
  ASSERT_EQ(describe(none), "ok");
  EXPECT_TRUE(std::get<0>(none).empty());
  EXPECT_EQ(describe(client_->read_coils(0, 0)), "ok");
  EXPECT_EQ(sent_pdus(), (std::vector<std::string>{"03 00 00 00 00", "01 00 00 00 00"}));
}

TEST_P(ClientLink, SilentDeviceTimesOutAndTheLinkStaysUsable) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(describe(client_->read_holding_registers(kSilent, 1)),
            "error Timed out waiting for the device's answer");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, kTimeout);
  EXPECT_LT(waited, kTimeout + 5s);  // bounded, with room for a loaded machine
  EXPECT_EQ(describe(client_->write_single_register(1, 9)), "ok");
  auto after = client_->read_holding_registers(1, 1);
  ASSERT_EQ(describe(after), "ok");
  EXPECT_EQ(std::get<0>(after), std::vector<uint16_t>{9});
}

// A write establishes register 7's value first, so the read afterwards must return it and not the
// held-back answer to the kLate request.
TEST_P(ClientLink, LateAnswerIsNeverTakenForTheNextRequest) {
  ASSERT_EQ(describe(client_->write_single_register(7, 0x0007)), "ok");
  EXPECT_EQ(describe(client_->read_holding_registers(kLate, 1)),
            "error Timed out waiting for the device's answer");
  if (GetParam() == Framing::Rtu) {
    // The late answer arrives between requests and waits in the port's input queue.
    std::vector<uint8_t> late;
    {
      std::lock_guard lock(mutex_);
      late = late_;
      late_.clear();
    }
    peer_->send_raw(late);
    pollfd entry{client_fd_, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 2000), 1);
  }
  // On TCP it comes in the same segment as the next answer, older transaction id first.
  auto next = client_->read_holding_registers(7, 1);
  ASSERT_EQ(describe(next), "ok");
  EXPECT_EQ(std::get<0>(next), std::vector<uint16_t>{0x0007});
}

TEST_P(ClientLink, AnswerDrippingInByteByByteIsReassembled) {
  // Both the write and the following read are answered in one-byte chunks, so each reply must be
  // reassembled before it is checked.
  ASSERT_EQ(describe(client_->write_single_register(kDripping, 0x0102)), "ok");
  auto words = client_->read_holding_registers(kDripping, 3);
  ASSERT_EQ(describe(words), "ok");
  EXPECT_EQ(std::get<0>(words), (std::vector<uint16_t>{0x0102, 0, 0}));
}

TEST_P(ClientLink, AnswersThatDoNotMatchTheRequestAreRefused) {
  // Over TCP the three refused requests use transactions 1, 2 and 3. That is why the third answer,
  // raised by 5, shows transaction 8.
  const std::string other_unit =
      GetParam() == Framing::Tcp
          ? "error mismatching headers: expected transaction 1 unit 1, got transaction 1 unit 0"
          : "error mismatching headers: expected unit 1, got unit 0";
  EXPECT_EQ(describe(client_->read_holding_registers(kOtherUnit, 1)), other_unit);
  EXPECT_EQ(describe(client_->read_holding_registers(kOtherFunction, 1)),
            "error mismatching function codes: expected 3, got 4");
  const std::string corrupt = GetParam() == Framing::Tcp
                                  ? "error mismatching headers: expected transaction 3 unit 1, got "
                                    "transaction 8 unit 1"
                                  : "error invalid CRC in the device's answer";
  EXPECT_EQ(describe(client_->read_holding_registers(kNewerTransaction, 1)), corrupt);
  // Leftovers of the refused answers are gone before the next request.
  EXPECT_EQ(describe(client_->write_single_register(4, 44)), "ok");
  auto next = client_->read_holding_registers(4, 1);
  ASSERT_EQ(describe(next), "ok");
  EXPECT_EQ(std::get<0>(next), std::vector<uint16_t>{44});
}

INSTANTIATE_TEST_SUITE_P(OverTcpAndRtu, ClientLink, ::testing::Values(Framing::Tcp, Framing::Rtu),
                         [](const auto& info) {
                           // Names the two instances Tcp and Rtu in the test output.
                           return info.param == Framing::Tcp ? std::string("Tcp")
                                                             : std::string("Rtu");
                         });

using TcpClientLink = ClientLink;

TEST_P(TcpClientLink, EachRequestCarriesTheNextTransactionId) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(describe(client_->read_coils(0, 1)), "ok");
  ASSERT_EQ(describe(client_->write_multiple_registers(0, std::vector<uint16_t>(124))),
            "error request PDU size exceeded");
  ASSERT_EQ(describe(client_->read_coils(0, 1)), "ok");
  std::vector<std::string> headers;
  for (const auto& adu : peer_->requests()) {
    // The first seven bytes of each frame are the TCP header, with the transaction id in the first
    // two.
    headers.push_back(to_hex(std::vector<uint8_t>(adu.begin(), adu.begin() + 7)));
  }
  EXPECT_EQ(headers, (std::vector<std::string>{
                         "00 01 00 00 00 06 01", "00 02 00 00 00 06 01", "00 03 00 00 00 06 01",
                         "00 04 00 00 00 06 01",  // a refused request takes no id
                     }));
}

// kLate is first used only after a successful write to register 8. The next read of register 8
// must therefore return 0x0808 and not the late answer's data.
TEST_P(TcpClientLink, LateAnswerCutInTwoByTheNextRequestIsStillSkipped) {
  ASSERT_EQ(describe(client_->write_single_register(8, 0x0808)), "ok");
  EXPECT_EQ(describe(client_->read_holding_registers(kLate, 1)),
            "error Timed out waiting for the device's answer");
  // Its first bytes are waiting when the next request goes out; the rest comes with the
  // next answer.
  std::vector<uint8_t> head;
  {
    std::lock_guard lock(mutex_);
    // Five bytes go out now and the rest stays in late_. respond then prepends that rest to the
    // next answer, so the late frame is split around the new request.
    head.assign(late_.begin(), late_.begin() + 5);
    late_.erase(late_.begin(), late_.begin() + 5);
  }
  peer_->send_raw(head);
  auto next = client_->read_holding_registers(8, 1);
  ASSERT_EQ(describe(next), "ok");
  EXPECT_EQ(std::get<0>(next), std::vector<uint16_t>{0x0808});
}

TEST_P(TcpClientLink, OversizedLengthIsRefusedAndTheLinkRecovers) {
  // The canned answer still matches the transaction id, so only its length field triggers the
  // refusal.
  EXPECT_EQ(describe(client_->read_holding_registers(kOversized, 1)),
            "error invalid length in the device's answer: 65535");
  EXPECT_EQ(describe(client_->read_holding_registers(0, 2)), "ok");
}

TEST_P(TcpClientLink, PeerClosingMidRequestFailsItAndTheNextRequestConnectsAgain) {
  // The next request connects again and succeeds, because the peer still accepts new connections.
  EXPECT_EQ(describe(client_->read_holding_registers(kHangUp, 1)),
            "error Connection closed by the device");
  EXPECT_EQ(describe(client_->read_holding_registers(0, 1)), "ok");
  // With the device gone for good, each request fails on its own new connect.
  peer_.reset();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(describe(client_->read_holding_registers(0, 1)),
              "error Connection refused (os error 111)");
  }
}

TEST_P(TcpClientLink, OnlyTheLateAnswerOfARequestThatRanOutIsSkipped) {
  // The flood address gets no reply, so each kFlood read below can only end by timeout or by
  // refusing what arrives.
  EXPECT_EQ(describe(client_->read_holding_registers(kSilent, 1)),  // transaction 1
            "error Timed out waiting for the device's answer");
  ASSERT_EQ(describe(client_->read_coils(0, 1)), "ok");  // transaction 2
  // A late answer of 1 is skipped; one of 2, which was answered, is not a late answer.
  peer_->send_raw(codec::frame_tcp(1, 1, hex("03 02 00 00")));
  EXPECT_EQ(describe(client_->read_holding_registers(kFlood, 1)),
            "error Timed out waiting for "
            "the device's answer");
  peer_->send_raw(codec::frame_tcp(2, 1, hex("03 02 00 00")));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(describe(client_->read_holding_registers(kFlood, 1)),
            "error mismatching headers: expected transaction 4 unit 1, got transaction 2 unit 1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeout);
}

TEST_P(TcpClientLink, EndlessLateAnswersCannotHoldTheLinkPastItsTimeOut) {
  EXPECT_EQ(describe(client_->read_holding_registers(kSilent, 1)),  // transaction 1
            "error Timed out waiting for the device's answer");
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::condition_variable flowing;
  bool started = false;
  // The thread writes blocks of 1000 late answers to transaction 1 until told to stop or 10 s
  // pass. It sets started after each block so the request waits until stale bytes are already
  // queued.
  std::jthread flood([&] {
    std::vector<uint8_t> block;
    const auto late = codec::frame_tcp(1, 1, hex("03 02 00 00"));
    for (int i = 0; i < 1000; ++i) block.insert(block.end(), late.begin(), late.end());
    const auto stop = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < stop) {
      peer_->send_raw(block);
      std::lock_guard lock(mutex);
      started = true;
      flowing.notify_one();
    }
  });
  // Late answers are already waiting, cut anywhere, when the request goes out.
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(flowing.wait_for(lock, 5s, [&] { return started; }));
  }
  const auto start = std::chrono::steady_clock::now();
  // Skipping late answers must not reset the wait. The request has to end by its own timeout even
  // though matching-looking frames keep arriving.
  EXPECT_EQ(describe(client_->read_holding_registers(kFlood, 1)),
            "error Timed out waiting for the device's answer");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // the flood lasts 10 s
  done = true;
  client_.reset();  // unblocks the flood's last write
  flood.join();
}

INSTANTIATE_TEST_SUITE_P(OverTcp, TcpClientLink, ::testing::Values(Framing::Tcp),
                         [](const auto&) { return std::string("Tcp"); });

// A socket bound to a loopback port of its own, held for the test's length so no one else
// takes the port: without `listen` a connect is refused, with a backlog of 0 and nobody
// accepting only the first connect completes.
class LoopbackPort {
 public:
  // The address's port is left at 0, so the system picks a free one, and getsockname reads it
  // back. If any step fails, ok_ is false.
  explicit LoopbackPort(bool listening) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
          (!listening || ::listen(fd_, 0) == 0) &&
          ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  uint16_t port_ = 0;
};

TEST(ModbusTcpConnect, FailuresCarryTheSystemsTextAndNumber) {
  struct Case {
    const char* name;
    std::string ip;
    uint16_t port;
    const char* text;
  };
  const LoopbackPort closed(false);
  ASSERT_TRUE(closed.ok());
  const Case cases[] = {
      {"nobody listens", "127.0.0.1", closed.port(), "Connection refused (os error 111)"},
      {"port 0", "127.0.0.1", 0, "Connection refused (os error 111)"},
      {"host names are not looked up", "localhost", 502, "Invalid argument (os error 22)"},
      {"trailing blank", "127.0.0.1 ", 502, "Invalid argument (os error 22)"},
  };
  // The count of open descriptors is taken before the failing connects and compared after, so a
  // socket left open by a failed connect shows up.
  const std::size_t fds = testing::open_fd_count();
  for (const auto& c : cases) {
    // Without a response-timeout argument the call still yields an error string for each case.
    auto opened = connect_tcp(c.ip, c.port, 1, 2s);
    ASSERT_TRUE(std::holds_alternative<std::string>(opened)) << c.name;
    EXPECT_EQ(std::get<std::string>(opened), c.text) << c.name;
  }
  EXPECT_EQ(testing::open_fd_count(), fds);  // no socket left behind
}

TEST(ModbusTcpConnect, ConnectThatIsNeverAcceptedEndsAtItsTimeOut) {
  const LoopbackPort listener(true);
  ASSERT_TRUE(listener.ok());
  const uint16_t port = listener.port();

  // With a backlog of 0 and nobody accepting, this connect takes the only queued slot. The next
  // connect then cannot complete and runs into its 300 ms connect timeout.
  auto queued = connect_tcp("127.0.0.1", port, 1, 2s);  // fills the queue
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(queued));
  const std::size_t fds = testing::open_fd_count();
  const auto start = std::chrono::steady_clock::now();
  auto opened = connect_tcp("127.0.0.1", port, 1, 300ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), "Connection timed out (os error 110)");
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 300ms + 5s);
  EXPECT_EQ(testing::open_fd_count(), fds);
}

TEST(ModbusTcpConnect, AnyLoopbackAddressOfThe127NetworkConnects) {
  // The peer answers nothing, which is harmless here because no request is sent. The test only
  // checks that the unit id, response timeout and TCP framing given at connect are reported back.
  auto peer = testing::ScriptedPeer::tcp([](const auto&) { return Reply{}; });
  auto opened = connect_tcp("127.0.0.1", peer->port(), 17, 2s, 3s);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Client>>(opened));
  const auto& client = std::get<0>(opened);
  EXPECT_EQ(client->unit_id(), 17);
  EXPECT_EQ(client->response_timeout(), 3s);
  EXPECT_EQ(client->framing(), Framing::Tcp);
}

}  // namespace
}  // namespace plovarin::modbus
