/*
 * Converts between 16-bit and 8-bit text and lowercases 8-bit strings, handing back new strings.
 */
#include <cctype>

#include "internal.h"

namespace kernel_testing {

std::string Narrow(const WCHAR* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  // A surrogate pair is two units, so it yields two question marks.
  for (std::size_t i = 0; i < length; ++i) out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  return out;
}

std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out.push_back(c);
  return out;
}

}  // namespace kernel_testing

namespace kernel_internal {

std::string Fold(const std::string& text) {
  std::string out(text);
  // tolower is undefined for most negative values, which a plain char can hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string NarrowZ(const WCHAR* text) {
  if (text == nullptr) return {};
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return kernel_testing::Narrow(text, n);
}

}  // namespace kernel_internal
