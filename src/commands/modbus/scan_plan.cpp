/*
 * Splits an inclusive address range into read batches of bounded size, counting in 32 bits so that
 * a range ending at 65535 is handled. For example, 0..299 with limit 125 gives (0,125), (125,125)
 * and (250,50).
 */
#include "commands/modbus/scan_plan.hpp"

#include <algorithm>

namespace plovarin::scan {

uint16_t batch_limit(uint16_t batch_size) {
  return std::clamp<uint16_t>(batch_size, 1, MAX_SCAN_BATCH);
}

uint32_t scan_total(uint16_t start, uint16_t end) {
  return end >= start ? uint32_t{end} - start + 1 : 1;
}

std::vector<Batch> plan_batches(uint16_t start, uint16_t end, uint16_t limit) {
  std::vector<Batch> batches;
  if (end < start || limit == 0) return batches;
  batches.reserve((uint32_t{end} - start) / limit + 1);
  // at is 32-bit on purpose: with end = 65535, a 16-bit counter would wrap to 0 and never pass
  // end.
  for (uint32_t at = start; at <= end;) {
    const auto count = static_cast<uint16_t>(std::min<uint32_t>(limit, uint32_t{end} - at + 1));
    batches.push_back({static_cast<uint16_t>(at), count});
    at += count;
  }
  return batches;
}

}  // namespace plovarin::scan
