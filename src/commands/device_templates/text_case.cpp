#include "commands/device_templates/text_case.hpp"

#include <cstdint>
#include <locale>
#include <vector>

#include "lib/utf8.hpp"

namespace plovarin::device_templates {
namespace {

// The character classes of the C.UTF-8 locale, made once and never changed (nor freed: the
// facet lives as long as the process); without that locale only ASCII letters fold.
const std::ctype<wchar_t>* unicode_ctype() {
  static const std::ctype<wchar_t>* const facet = []() -> const std::ctype<wchar_t>* {
    for (const char* name : {"C.UTF-8", "C.utf8"}) {
      try {
        const auto* locale = new std::locale(name);
        return &std::use_facet<std::ctype<wchar_t>>(*locale);
      } catch (const std::exception&) {
      }
    }
    return nullptr;
  }();
  return facet;
}

struct Unit {
  char32_t code;  // 0 for a byte that is no valid UTF-8
  std::string_view raw;
};

}  // namespace

std::string lower_full(std::string_view text) {
  std::vector<Unit> units;
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = utf8::decode(text, i, code);
    if (length == 0) {
      units.push_back({0, text.substr(i, 1)});
      ++i;
    } else {
      units.push_back({code, text.substr(i, length)});
      i += length;
    }
  }
  const std::ctype<wchar_t>* ctype = unicode_ctype();
  const auto is_letter = [&](const Unit& u) {
    if (u.code == 0) return false;
    if (u.code < 0x80) return (u.code | 0x20) >= 'a' && (u.code | 0x20) <= 'z';
    return ctype && ctype->is(std::ctype_base::alpha, static_cast<wchar_t>(u.code));
  };

  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < units.size(); ++k) {
    const Unit& u = units[k];
    if (u.code == 0) {
      out += u.raw;
    } else if (u.code < 0x80) {
      out += static_cast<char>(u.code >= 'A' && u.code <= 'Z' ? u.code + 32 : u.code);
    } else if (u.code == 0x130) {
      out += "i\xCC\x87";  // capital I with dot above: i and a combining dot
    } else if (u.code == 0x3A3) {
      const bool after_letter = k > 0 && is_letter(units[k - 1]);
      const bool before_letter = k + 1 < units.size() && is_letter(units[k + 1]);
      utf8::append(after_letter && !before_letter ? 0x3C2 : 0x3C3, out);
    } else if (ctype) {
      utf8::append(static_cast<char32_t>(ctype->tolower(static_cast<wchar_t>(u.code))), out);
    } else {
      out += u.raw;
    }
  }
  return out;
}

}  // namespace plovarin::device_templates
