/*
 * Walks an address range for each requested function code and reports what answers.
 * run_register_scan plans the batches once and runs a CodeScan per code in order, each with its
 * own found count. CodeScan reads every batch through the given ReadFn, reports each value as a
 * result event, falls back to single reads when a batch of two or more is refused, and sends a
 * progress event after each batch and a complete event at the end. A ReadFn failure text ends the
 * whole scan at once; cancel is checked before each code, batch and single read.
 */
#include "commands/modbus/register_scan.hpp"

#include <algorithm>

#include "commands/modbus/scan_events.hpp"
#include "commands/modbus/scan_plan.hpp"
#include "commands/modbus/type_hint.hpp"

namespace plovarin::scan {
namespace {

constexpr const char* kUnsupported = "Unsupported function code";

// Keeps a device exception or client error as it is, so coil and input answers follow the same
// path as registers.
modbus::Result<std::vector<uint16_t>> as_numbers(modbus::Result<std::vector<bool>> bits) {
  if (auto* values = std::get_if<std::vector<bool>>(&bits))
    return std::vector<uint16_t>(values->begin(), values->end());
  if (auto* exception = std::get_if<modbus::DeviceException>(&bits)) return *exception;
  return std::get<modbus::ClientError>(bits);
}

// One function code's walk over the range.
class CodeScan {
 public:
  CodeScan(uint8_t function_code, uint32_t total, const discovery::CancelFlag& cancel,
           const ReadFn& read, const EmitFn& emit)
      : code_(function_code), total_(total), cancel_(cancel), read_(read), emit_(emit) {}

  std::optional<std::string> run(const std::vector<Batch>& batches) {
    for (const Batch& batch : batches) {
      if (cancel_->load()) break;
      if (auto failure = scan_batch(batch)) return failure;
      // Counts the asked batch size, not the answered values; the min keeps the shown progress at
      // most total_.
      scanned_ += batch.count;
      const uint32_t shown = std::min(scanned_, total_);
      emit_(kScanProgress,
            to_json(RegisterScanProgress{
                code_, shown, total_,
                static_cast<float>(shown) / static_cast<float>(total_) * 100.0f, found_}));
    }
    // Sent also when the walk was cancelled, but not when a read failed.
    emit_(kScanComplete, to_json(RegisterScanComplete{code_, found_}));
    return std::nullopt;
  }

 private:
  std::optional<std::string> scan_batch(const Batch& batch) {
    auto outcome = read_(code_, batch.address, batch.count);
    if (auto* failure = std::get_if<std::string>(&outcome)) return *failure;
    auto& answer = std::get<modbus::Result<std::vector<uint16_t>>>(outcome);
    if (const auto* values = std::get_if<std::vector<uint16_t>>(&answer)) {
      // A device that answers more values than asked gets no addresses past the batch.
      const size_t shown = std::min<size_t>(values->size(), batch.count);
      for (size_t i = 0; i < shown; ++i) {
        // The value at the address before, in the same batch only; the first of a batch and single
        // reads get none.
        const auto previous = i > 0 ? std::optional<uint16_t>((*values)[i - 1]) : std::nullopt;
        report(static_cast<uint16_t>(batch.address + i), (*values)[i], previous);
      }
    } else if (const auto* exception = std::get_if<modbus::DeviceException>(&answer)) {
      // Any exception on a batch of two or more retries its addresses one by one, and that path
      // reports no exception events.
      if (batch.count >= 2) return read_singly(batch);
      // Only a one-register batch reports, and only exception codes 1 to 3; a client error on a
      // batch is passed over with no event.
      if (exception->code >= 1 && exception->code <= 3)
        emit_(kScanError, to_json(RegisterScanError{code_, batch.address, exception->code}));
    }
    return std::nullopt;
  }

  // A refused batch, one register at a time, so the answering ones between holes are found.
  std::optional<std::string> read_singly(const Batch& batch) {
    // The bound is widened to 32 bits so a batch ending at 65535 stops instead of wrapping.
    for (uint32_t address = batch.address; address < uint32_t{batch.address} + batch.count;
         ++address) {
      if (cancel_->load()) break;
      auto outcome = read_(code_, static_cast<uint16_t>(address), 1);
      if (auto* failure = std::get_if<std::string>(&outcome)) return *failure;
      const auto& answer = std::get<modbus::Result<std::vector<uint16_t>>>(outcome);
      const auto* values = std::get_if<std::vector<uint16_t>>(&answer);
      if (values && !values->empty())
        report(static_cast<uint16_t>(address), values->front(), std::nullopt);
    }
    return std::nullopt;
  }

  void report(uint16_t address, uint16_t value, std::optional<uint16_t> previous) {
    emit_(kScanResult,
          to_json(RegisterScanResult{code_, address, value, detect_type_hint(value, previous)}));
    ++found_;
  }

  uint8_t code_;
  uint32_t total_;
  // References: the flag, reader and emitter must outlive run, as they do for the temporary made
  // in run_register_scan.
  const discovery::CancelFlag& cancel_;
  const ReadFn& read_;
  const EmitFn& emit_;
  uint32_t scanned_ = 0;
  uint32_t found_ = 0;
};

}  // namespace

modbus::Result<std::vector<uint16_t>> read_values(modbus::Client& client, uint8_t function_code,
                                                  uint16_t address, uint16_t count) {
  switch (function_code) {
    case 1:
      return as_numbers(client.read_coils(address, count));
    case 2:
      return as_numbers(client.read_discrete_inputs(address, count));
    case 3:
      return client.read_holding_registers(address, count);
    case 4:
      return client.read_input_registers(address, count);
    default:
      return modbus::ClientError{kUnsupported};
  }
}

std::optional<std::string> run_register_scan(const ScanRequest& request,
                                             const discovery::CancelFlag& cancel,
                                             const ReadFn& read, const EmitFn& emit) {
  const uint32_t total = scan_total(request.start_address, request.end_address);
  const auto batches =
      plan_batches(request.start_address, request.end_address, batch_limit(request.batch_size));
  for (const uint8_t code : request.function_codes) {
    if (cancel->load()) break;
    if (auto failure = CodeScan(code, total, cancel, read, emit).run(batches)) return failure;
  }
  return std::nullopt;
}

}  // namespace plovarin::scan
