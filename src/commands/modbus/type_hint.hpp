#pragma once

#include <cstdint>
#include <optional>

namespace plovarin::scan {

// The register scan's guess at what a value is: "Zero", "ASCII?" (two printable bytes),
// "Float32?" (the value, or the one before it in the same answer, looks like the high word
// of a float of everyday size) or "UInt16". First matching rule wins.
const char* detect_type_hint(uint16_t value, std::optional<uint16_t> previous);

}  // namespace plovarin::scan
