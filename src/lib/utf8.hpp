#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plovarin::utf8 {

// Decodes the UTF-8 sequence at text[i] into `code`; returns its length, or 0 when the bytes
// there are no valid UTF-8 (overlong forms and surrogates included).
size_t decode(std::string_view text, size_t i, char32_t& code);

// Appends `code` as UTF-8.
void append(char32_t code, std::string& out);

}  // namespace plovarin::utf8
