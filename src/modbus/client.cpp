/*
 * Carries one Modbus request at a time over a Transport. Each public read or write builds a
 * request PDU with the codec, passes it to transact, and decodes the checked answer through
 * map_answer. transact frames the PDU as TCP or RTU and sets one deadline from the response
 * time-out plus the per-byte transmit time. It reopens a broken link once, then feeds the received
 * bytes to codec::parse_answer until a frame, a refusal or the deadline ends the request. The
 * state kept between requests (next_transaction_, broken_, out_of_step_ and abandoned_) decides
 * whether the next request reopens the link, drains input or skips late TCP answers.
 */
#include "modbus/client.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "modbus/serial_transport.hpp"
#include "modbus/tcp_transport.hpp"

namespace plovarin::modbus {
namespace {

// Returned both when the loop's own deadline check fires and when the transport reports a
// time-out.
constexpr const char* kTimedOut = "Timed out waiting for the device's answer";
// Returned when a multiple-write builder refuses the values, before anything is sent.
constexpr const char* kSizeExceeded = "request PDU size exceeded";
// Late answers older than this many timed-out requests are no longer recognised.
constexpr std::size_t kAbandonedKept = 16;

// Function codes 1 to 4 are reads; transact uses this only to refuse reading the RTU broadcast
// address.
bool is_read(uint8_t function) {
  return function >= codec::kReadCoils && function <= codec::kReadInputRegisters;
}

// Carries a failure of one result type over into another.
template <class T, class U>
Result<T> forward_failure(const Result<U>& failed) {
  // Precondition: `failed` holds a failure; a success value would make std::get throw
  // std::bad_variant_access.
  if (const auto* exception = std::get_if<DeviceException>(&failed)) return *exception;
  return std::get<ClientError>(failed);
}

}  // namespace

Client::Client(std::unique_ptr<Transport> transport, Framing framing, uint8_t unit_id,
               std::chrono::milliseconds response_timeout, std::chrono::microseconds per_byte)
    : transport_(std::move(transport)),
      framing_(framing),
      unit_id_(unit_id),
      response_timeout_(response_timeout),
      per_byte_(per_byte) {}

Client::~Client() = default;

// Keeps at most kAbandonedKept ids, oldest first: with 16 stored, the 17th time-out drops the
// front id before appending.
void Client::abandon(uint16_t transaction) {
  if (abandoned_.size() == kAbandonedKept) abandoned_.erase(abandoned_.begin());
  abandoned_.push_back(transaction);
}

// No answer is awaited. The deadline bounds only the send; the sleep after it does not check the
// deadline.
Result<std::vector<uint8_t>> Client::broadcast(const std::vector<uint8_t>& request,
                                               Deadline deadline) {
  transport_->discard_input();
  if (std::string failure = transport_->send(request, deadline); !failure.empty()) {
    return ClientError{std::move(failure)};
  }
  // For example, an 8-byte frame at 1000 µs per byte sleeps 8 ms + 100 ms = 108 ms.
  std::this_thread::sleep_for(per_byte_ * static_cast<long>(request.size()) + kTurnaroundDelay);
  return std::vector<uint8_t>{};  // a write's answer carries nothing its caller reads
}

// expected_answer_bytes only widens the deadline; the length actually read comes from
// parse_answer.
Result<std::vector<uint8_t>> Client::transact(const std::vector<uint8_t>& request_pdu,
                                              std::size_t expected_answer_bytes) {
  // Only RTU treats unit 0 as broadcast; on TCP a request to unit 0 is sent and its answer awaited
  // as usual.
  const bool broadcasting = framing_ == Framing::Rtu && unit_id_ == 0;
  // Precondition: request_pdu is non-empty; every caller here builds at least five bytes.
  if (broadcasting && is_read(request_pdu[0])) return ClientError{kBroadcastRead};

  std::vector<uint8_t> request;
  // Captured before the increment so Expected matches the id framed below; on RTU the counter
  // never moves.
  const uint16_t transaction = next_transaction_;
  if (framing_ == Framing::Tcp) {
    request = codec::frame_tcp(next_transaction_++, unit_id_, request_pdu);
    // After a wrap the id is this request's again.
    std::erase(abandoned_, transaction);
  } else {
    request = codec::frame_rtu(unit_id_, request_pdu);
  }
  // Example: RTU with a 1000 ms read time-out and 1000 µs per byte, reading 10 holding registers,
  // sends 8 bytes and expects 3 + 22 = 25, so the deadline is 1000 + 33 = 1033 ms away.
  const Deadline deadline = std::chrono::steady_clock::now() + response_timeout_ +
                            per_byte_ * static_cast<long>(request.size() + expected_answer_bytes);
  if (broadcasting) return broadcast(request, deadline);

  // A device that restarted or dropped the connection gets one new connection.
  if (transport_->can_reopen() && (broken_ || transport_->peer_gone())) {
    // broken_ stays set on failure, so the next request tries to reopen again.
    if (std::string failure = transport_->reopen(deadline); !failure.empty()) {
      broken_ = true;
      return ClientError{std::move(failure)};
    }
    broken_ = false;
    out_of_step_ = false;
    // The ids belonged to the old stream and are dropped with it.
    abandoned_.clear();
  }

  // On a serial line whatever is waiting now belongs to an earlier request. A TCP stream
  // stays in step at frame boundaries, where late answers are skipped by transaction id;
  // dropping bytes there could cut a frame in two, so only a stream left mid-frame is
  // drained.
  if (framing_ == Framing::Rtu || out_of_step_) transport_->discard_input();
  // Cleared because whatever was left over has just been drained, or there was none.
  out_of_step_ = false;

  // `abandoned` is a span over abandoned_; it stays valid because abandon() runs only after
  // parsing stops.
  const codec::Expected expected{framing_, unit_id_, transaction, request_pdu[0], abandoned_};
  if (std::string failure = transport_->send(request, deadline); !failure.empty()) {
    // Marks the link so a reopenable transport is reconnected at the next request.
    broken_ = true;
    return ClientError{std::move(failure)};
  }

  // Always holds bytes from the start of one frame: a skipped stale frame is erased before parsing
  // resumes.
  std::vector<uint8_t> received;
  for (;;) {
    const codec::ParseStep step = codec::parse_answer(expected, received);
    if (const auto* need = std::get_if<codec::NeedBytes>(&step)) {
      // A peer that keeps sending (late answers) must not hold the link past the deadline.
      if (std::chrono::steady_clock::now() >= deadline) {
        // Bytes already taken from a frame mean the stream is mid-frame, so the next request
        // drains it.
        out_of_step_ = !received.empty();
        // On TCP a later arrival of this answer will then parse as Stale instead of being refused.
        abandon(transaction);
        return ClientError{kTimedOut};
      }
      // Read no further than this frame: what follows may be the next one.
      const std::size_t have = received.size();
      // Example: TCP first asks for 7 bytes; a header with length 6 gives total 12, so only 5 more
      // are read.
      received.resize(need->total);
      auto got = transport_->receive(std::span(received).subspan(have), deadline);
      if (const auto* failure = std::get_if<RecvFailure>(&got)) {
        // The same mid-frame rule as the deadline check above.
        out_of_step_ = have > 0;
        if (failure->kind == RecvFailure::Kind::TimedOut) {
          abandon(transaction);
          return ClientError{kTimedOut};
        }
        // Any transport failure other than a time-out marks the link for reopening.
        broken_ = true;
        return ClientError{failure->text};
      }
      // Shrinks to what actually arrived; parsing again asks for the same total, and the loop
      // reads on.
      received.resize(have + std::get<std::size_t>(got));
    } else if (const auto* stale = std::get_if<codec::Stale>(&step)) {
      // received then holds nothing or the next frame's start, so the loop parses it afresh.
      received.erase(received.begin(), received.begin() + static_cast<long>(stale->consumed));
    } else if (const auto* frame = std::get_if<codec::Frame>(&step)) {
      // parse_answer checked only framing and headers; function code, byte count and echo are
      // checked here.
      auto checked = codec::check_answer(request_pdu, frame->pdu);
      if (!std::holds_alternative<std::monostate>(checked)) {
        return forward_failure<std::vector<uint8_t>>(checked);
      }
      return frame->pdu;
    } else {
      // The rest of a refused frame may still come; drop it before the next request.
      out_of_step_ = true;
      return ClientError{std::get<codec::Malformed>(step).text};
    }
  }
}

namespace {

// Decodes only a successful answer PDU; the result type follows decode's return, e.g.
// std::vector<bool> for decode_bits.
template <class Decode>
auto map_answer(Result<std::vector<uint8_t>> answer, Decode decode)
    -> Result<decltype(decode(std::declval<const std::vector<uint8_t>&>()))> {
  using T = decltype(decode(std::declval<const std::vector<uint8_t>&>()));
  if (const auto* pdu = std::get_if<std::vector<uint8_t>>(&answer)) return decode(*pdu);
  return forward_failure<T>(answer);
}

}  // namespace

// check_answer has already ensured the answer holds at least `count` bits, so decode_bits stays in
// range.
Result<std::vector<bool>> Client::read_coils(uint16_t address, uint16_t count) {
  const auto request = codec::read_request(codec::kReadCoils, address, count);
  return map_answer(transact(request, codec::expected_answer_size(framing_, request)),
                    [count](const auto& pdu) { return codec::decode_bits(pdu, count); });
}

Result<std::vector<bool>> Client::read_discrete_inputs(uint16_t address, uint16_t count) {
  const auto request = codec::read_request(codec::kReadDiscreteInputs, address, count);
  return map_answer(transact(request, codec::expected_answer_size(framing_, request)),
                    [count](const auto& pdu) { return codec::decode_bits(pdu, count); });
}

// Yields every word the device sent; the count of words is not compared with `count` here.
Result<std::vector<uint16_t>> Client::read_holding_registers(uint16_t address, uint16_t count) {
  const auto request = codec::read_request(codec::kReadHoldingRegisters, address, count);
  return map_answer(transact(request, codec::expected_answer_size(framing_, request)),
                    [](const auto& pdu) { return codec::decode_words(pdu); });
}

Result<std::vector<uint16_t>> Client::read_input_registers(uint16_t address, uint16_t count) {
  const auto request = codec::read_request(codec::kReadInputRegisters, address, count);
  return map_answer(transact(request, codec::expected_answer_size(framing_, request)),
                    [](const auto& pdu) { return codec::decode_words(pdu); });
}

namespace {
// Writes return nothing: the echo is only checked by check_answer, never decoded.
auto done = [](const std::vector<uint8_t>&) { return std::monostate{}; };
}

Result<std::monostate> Client::write_single_coil(uint16_t address, bool on) {
  const auto request = codec::write_single_coil_request(address, on);
  return map_answer(transact(request, codec::expected_answer_size(framing_, request)), done);
}

Result<std::monostate> Client::write_multiple_coils(uint16_t address,
                                                    const std::vector<bool>& values) {
  const auto request = codec::write_multiple_coils_request(address, values);
  // More than 1976 coils are refused here without touching the link.
  if (!request) return ClientError{kSizeExceeded};
  return map_answer(transact(*request, codec::expected_answer_size(framing_, *request)), done);
}

Result<std::monostate> Client::write_single_register(uint16_t address, uint16_t value) {
  const auto request = codec::write_single_register_request(address, value);
  return map_answer(transact(request, codec::expected_answer_size(framing_, request)), done);
}

Result<std::monostate> Client::write_multiple_registers(uint16_t address,
                                                        const std::vector<uint16_t>& values) {
  const auto request = codec::write_multiple_registers_request(address, values);
  // For example, 124 registers are refused here; 123 is the most a request carries.
  if (!request) return ClientError{kSizeExceeded};
  return map_answer(transact(*request, codec::expected_answer_size(framing_, *request)), done);
}

// TCP clients keep the default per-byte time of zero; a connect failure's text is passed on
// unchanged.
std::variant<std::unique_ptr<Client>, std::string> connect_tcp(
    const std::string& ip, uint16_t port, uint8_t unit_id,
    std::chrono::milliseconds connect_timeout, std::chrono::milliseconds response_timeout) {
  auto opened = TcpTransport::connect(ip, port, connect_timeout);
  if (auto* failure = std::get_if<std::string>(&opened)) return std::move(*failure);
  return std::make_unique<Client>(std::move(std::get<0>(opened)), Framing::Tcp, unit_id,
                                  response_timeout);
}

// The port's read_timeout becomes the response time-out and serial_char_time the per-byte time.
std::variant<std::unique_ptr<Client>, std::string> open_rtu(const SerialSettings& settings,
                                                            uint8_t unit_id) {
  auto opened = SerialTransport::open(settings);
  if (auto* failure = std::get_if<std::string>(&opened)) return std::move(*failure);
  return std::make_unique<Client>(std::move(std::get<0>(opened)), Framing::Rtu, unit_id,
                                  settings.read_timeout, serial_char_time(settings));
}

}  // namespace plovarin::modbus
