// Keyword values of the statements (status, access, form, ...): small tables of {keyword,
// code} and the one matching rule they all use. OPEN and CLOSE look their specifiers up
// here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtlib {

struct Keyword {
  const char* text;  // upper case
  int32_t code;
};

// A value matches a keyword when its first characters are the keyword, letters of either
// case, and every further character is a blank. A leading blank never matches.
bool matches_keyword(const char* value, int32_t length, const char* keyword);

// The code of the first keyword in table that the value matches, or -1.
int32_t keyword_code(const Keyword* table, size_t count, const char* value, int32_t length);

template <size_t N>
int32_t keyword_code(const Keyword (&table)[N], const char* value, int32_t length) {
  return keyword_code(table, N, value, length);
}

// Narrows [text, text + length) to what lies between its leading and trailing blanks.
void trim_blanks(const char*& text, int32_t& length);

}  // namespace rtlib
