/*
 * Runs one logging session on its own thread: each round reads the session's registers through the
 * connection registry, turns the words into samples, stores the round and sends one event per
 * sample. read_sample_words maps function codes 1 to 4 onto the client's four reads, and words_of
 * turns both bit and register answers into words, so one path serves all four. The stop flag is
 * the only thing the commands share with a running task.
 */
#include "commands/logging/polling_task.hpp"

#include <chrono>
#include <system_error>
#include <thread>
#include <type_traits>

#include "commands/logging/sample_value.hpp"

namespace plovarin::logging {
namespace {

template <class T>
std::optional<std::vector<uint16_t>> words_of(modbus::Result<std::vector<T>> result) {
  auto* values = std::get_if<std::vector<T>>(&result);
  if (!values) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    return std::vector<uint16_t>(values->begin(), values->end());
  } else {
    return std::move(*values);
  }
}

}  // namespace

std::optional<std::vector<uint16_t>> read_sample_words(connection::AppState& registry,
                                                       const std::string& connection_id,
                                                       const RegisterConfig& reg) {
  // Checked before the link is looked up, so a bad code never reaches the link.
  if (reg.function_code < 1 || reg.function_code > 4) return std::nullopt;
  const uint16_t quantity = sample_quantity(reg.data_type);
  auto outcome = connection::with_link(
      registry, connection_id, [&](modbus::Client& client) -> std::optional<std::vector<uint16_t>> {
        switch (reg.function_code) {
          case 1:
            return words_of(client.read_coils(reg.address, quantity));
          case 2:
            return words_of(client.read_discrete_inputs(reg.address, quantity));
          case 3:
            return words_of(client.read_holding_registers(reg.address, quantity));
          default:
            return words_of(client.read_input_registers(reg.address, quantity));
        }
      });
  // Index 0 is the reader's own result; a registry failure, such as a link that is gone, gives
  // nothing.
  auto* words = std::get_if<0>(&outcome);
  return words ? std::move(*words) : std::nullopt;
}

void run_polling_task(const PollingSession& session) {
  uint32_t taken = 0;
  std::vector<RoundSample> round;
  while (!session.stop_flag->load()) {
    // One timestamp per round, taken before the first read, is stored and sent with every sample
    // of that round.
    const int64_t timestamp = now_millis();
    round.clear();
    for (const RegisterConfig& reg : session.registers) {
      // A stop in mid-round skips the rest, but the samples already read are still stored and
      // sent.
      if (session.stop_flag->load()) break;
      const auto words = read_sample_words(*session.registry, session.connection_id, reg);
      if (auto sample = words ? interpret_sample(reg.data_type, *words) : std::nullopt)
        round.push_back({&reg, *sample});
    }
    // The round is stored before it is sent, so every sample the page saw is on disk. A
    // sample whose row was refused still counts and is still sent.
    insert_round(*session.db, session.session_id, timestamp, round);
    for (const RoundSample& sample : round) {
      // Counts every sample sent by this session, from 1, across rounds.
      ++taken;
      try {
        session.events->emit(
            "log_data_point",
            to_json(LogDataPoint{sample.reg->address, sample.value.interpreted_value,
                                 sample.reg->label, sample.value.raw_value, taken,
                                 session.session_id, timestamp}));
      } catch (...) {
        // A failed send is the page's loss only; the session goes on.
      }
    }
    // The full interval follows the reads, so a round starts the interval plus its read time after
    // the one before.
    std::this_thread::sleep_for(std::chrono::milliseconds(session.interval_ms));
  }
  finish_session(*session.db, session.session_id, now_millis());
}

std::optional<std::string> start_polling_task(PollingSession session) {
  try {
    std::thread([session = std::move(session)] { run_polling_task(session); }).detach();
  } catch (const std::system_error& e) {
    return std::string("Failed to start the logging task: ") + e.what();
  }
  return std::nullopt;
}

}  // namespace plovarin::logging
