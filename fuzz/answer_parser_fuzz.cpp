// libFuzzer target: the answer parser and the client's receive loop on arbitrary bytes.
//
// Input: byte 0 picks the framing and the request, byte 1 the unit id, bytes 2-3 the
// request's address/count seed, byte 4 how the transport cuts the rest into reads (and how
// much a flush drops); the rest is what the "device" sends, to that request and a second
// read on the same link.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "modbus/client.hpp"
#include "modbus/codec.hpp"

namespace {

using namespace plovarin::modbus;

void check(bool condition) {
  if (!condition) std::abort();
}

// Hands out the fuzz bytes in reads of varying size; then times out.
class BytesTransport final : public Transport {
 public:
  BytesTransport(std::span<const uint8_t> bytes, uint8_t cut) : bytes_(bytes), cut_(cut) {}
  std::string send(std::span<const uint8_t> request, Deadline) override {
    check(!request.empty() && request.size() <= codec::kMaxTcpAdu);
    return {};
  }
  std::variant<std::size_t, RecvFailure> receive(std::span<uint8_t> buffer, Deadline) override {
    check(!buffer.empty() && buffer.size() <= codec::kMaxTcpAdu);
    if (bytes_.empty()) return RecvFailure{RecvFailure::Kind::TimedOut, {}};
    std::size_t size = cut_ == 0 ? buffer.size() : 1 + (cut_ + reads_++) % 7;
    size = std::min({size, buffer.size(), bytes_.size()});
    std::copy_n(bytes_.begin(), size, buffer.begin());
    bytes_ = bytes_.subspan(size);
    return size;
  }
  // Drops what "has arrived": a prefix as long as the cut byte says.
  void discard_input() override {
    bytes_ = bytes_.subspan(std::min<std::size_t>(cut_, bytes_.size()));
  }

 private:
  std::span<const uint8_t> bytes_;
  uint8_t cut_;
  std::size_t reads_ = 0;
};

// Walks the parser over a whole stream the way the client does, checking its promises.
void walk_parser(const codec::Expected& expected, std::span<const uint8_t> stream) {
  std::vector<uint8_t> received;
  for (int frames = 0; frames < 64; ++frames) {
    const auto step = codec::parse_answer(expected, received);
    if (const auto* need = std::get_if<codec::NeedBytes>(&step)) {
      check(need->total > received.size());
      check(need->total <= codec::kMaxTcpAdu);
      if (stream.size() < need->total - received.size()) return;
      const std::size_t more = need->total - received.size();
      received.insert(received.end(), stream.begin(), stream.begin() + more);
      stream = stream.subspan(more);
      --frames;
    } else if (const auto* stale = std::get_if<codec::Stale>(&step)) {
      check(stale->consumed > 0 && stale->consumed <= received.size());
      received.erase(received.begin(), received.begin() + static_cast<long>(stale->consumed));
    } else if (const auto* frame = std::get_if<codec::Frame>(&step)) {
      check(frame->consumed <= received.size());
      check(!frame->pdu.empty() && frame->pdu.size() <= codec::kMaxPdu);
      return;
    } else {
      check(!std::get<codec::Malformed>(step).text.empty());
      return;
    }
  }
}

template <class T>
void check_result(const Result<T>& result) {
  if (const auto* error = std::get_if<ClientError>(&result)) check(!error->text.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const uint8_t selector = data[0];
  const Framing framing = (data[0] & 0x80) ? Framing::Rtu : Framing::Tcp;
  // A serial broadcast (unit 0) reads no answer and waits out its turnaround: nothing to parse.
  const uint8_t unit = framing == Framing::Rtu && data[1] == 0 ? 1 : data[1];
  const uint16_t seed = static_cast<uint16_t>((data[2] << 8) | data[3]);
  const uint8_t cut = data[4];
  const std::span<const uint8_t> stream(data + 5, size - 5);
  static constexpr uint8_t kFunctions[] = {1, 2, 3, 4, 5, 6, 15, 16};
  const uint8_t function = kFunctions[selector & 7];

  walk_parser({framing, unit, seed, function}, stream);

  Client client(std::make_unique<BytesTransport>(stream, cut), framing, unit,
                std::chrono::hours{1});  // the transport ends each run itself
  const uint16_t count = seed % 300;
  switch (function) {
    case 1: {
      const auto result = client.read_coils(0, count);
      if (const auto* bits = std::get_if<std::vector<bool>>(&result)) check(bits->size() == count);
      check_result(result);
      break;
    }
    case 2:
      check_result(client.read_discrete_inputs(0, count));
      break;
    case 3: {
      const auto result = client.read_holding_registers(0, count);
      if (const auto* words = std::get_if<std::vector<uint16_t>>(&result)) {
        check(words->size() <= 125);
      }
      check_result(result);
      break;
    }
    case 4:
      check_result(client.read_input_registers(0, count));
      break;
    case 5:
      check_result(client.write_single_coil(seed, selector & 0x40));
      break;
    case 6:
      check_result(client.write_single_register(seed, count));
      break;
    case 15:
      check_result(client.write_multiple_coils(0, std::vector<bool>(count % 2000, true)));
      break;
    default:
      check_result(client.write_multiple_registers(0, std::vector<uint16_t>(count % 130, 7)));
      break;
  }
  // A second request on the same link reads on from wherever the first one stopped.
  const auto next = client.read_holding_registers(0, count);
  if (const auto* words = std::get_if<std::vector<uint16_t>>(&next)) check(words->size() <= 125);
  check_result(next);
  return 0;
}
