#pragma once

#include <string>
#include <string_view>

namespace plovarin::device_templates {

// Lower-cases UTF-8 text by the Unicode case mapping, beyond ASCII too: "CAFÉ" gives "café",
// "İ" gives "i̇" and a word-final capital sigma gives "ς". Bytes that are no valid UTF-8 are
// copied unchanged. Nothing is trimmed.
std::string lower_full(std::string_view text);

}  // namespace plovarin::device_templates
