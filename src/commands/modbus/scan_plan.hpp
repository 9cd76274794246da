// Batch planning of the register scan: pure.
#pragma once

#include <cstdint>
#include <vector>

namespace plovarin::scan {

inline constexpr uint16_t MAX_SCAN_BATCH = 125;

// One read request: `count` registers from `address`.
struct Batch {
  uint16_t address = 0;
  uint16_t count = 0;
};

// The requested batch size raised to 1 and cut to MAX_SCAN_BATCH.
uint16_t batch_limit(uint16_t batch_size);

// Addresses from `start` to `end` inclusive (65,536 for the whole space); 1 when `end` is
// below `start`.
uint32_t scan_total(uint16_t start, uint16_t end);

// Consecutive batches of at most `limit` covering `start` to `end`, the last one shorter;
// none when `end` is below `start`. No batch reaches past `end`.
std::vector<Batch> plan_batches(uint16_t start, uint16_t end, uint16_t limit);

}  // namespace plovarin::scan
