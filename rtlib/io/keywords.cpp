// Keyword matching for statement specifiers (see keywords.h).
#include "rtlib/io/keywords.h"

#include <cstring>

namespace rtlib {

bool matches_keyword(const char* value, int32_t length, const char* keyword) {
  const auto key_length = static_cast<int32_t>(std::strlen(keyword));
  // A null value, or one shorter than the keyword, never matches, so value is only read up to
  // length.
  if (value == nullptr || length < key_length) return false;
  for (int32_t i = 0; i < key_length; ++i) {
    char c = value[i];
    // Only the value is raised to upper case, so keywords must be stored in upper case: "open"
    // becomes "OPEN" and matches OPEN.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  // Blanks may follow the keyword: "OLD  " with length 5 matches OLD, while "OLDX" does not.
  for (int32_t i = key_length; i < length; ++i) {
    if (value[i] != ' ') return false;
  }
  return true;
}

int32_t keyword_code(const Keyword* table, size_t count, const char* value, int32_t length) {
  for (size_t i = 0; i < count; ++i) {
    if (matches_keyword(value, length, table[i].text)) return table[i].code;
  }
  return -1;
}

void trim_blanks(const char*& text, int32_t& length) {
  // A null text or a negative length counts as empty, so neither loop reads it.
  if (text == nullptr || length < 0) length = 0;
  while (length > 0 && text[0] == ' ') {
    ++text;
    --length;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
}

}  // namespace rtlib
