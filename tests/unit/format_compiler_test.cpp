// The format compiler: format texts against the exact program bytes, and each compile
// error against the run-time error that the walk raises when it reaches it.
#include "rtlib/edit/format_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "memory_unit.h"
#include "rtlib/edit/format_compiler_core.h"
#include "rtlib/services/errors.h"
#include "test_support.h"

namespace rtlib {
namespace {

using test::i4;
using test::MemoryUnit;

// Writes n bytes as upper-case two-digit hex joined by single blanks, with no blank before the
// first, so the bytes 0x48 and 0x05 give "48 05", the form the expected strings in the tables use.
std::string hex(const uint8_t* bytes, int32_t n) {
  std::string s;
  char b[4];
  for (int32_t i = 0; i < n; ++i) {
    // The buffer of four holds the widest piece, a blank, two digits and the terminator; only
    // bytes after the first get the leading blank.
    std::snprintf(b, sizeof b, i == 0 ? "%02X" : " %02X", bytes[i]);
    s += b;
  }
  return s;
}

// What one compilation shows: the program bytes as hex, for comparing with a table row, and the
// program dump, which only failure messages print.
struct Compiled {
  std::string bytes;  // hex
  std::string dump;
};

// Compiles with the run-time compiler, records the hex and dump, checks the program fits its
// block, and releases it. Then it compiles the same text with compile_fixed into a block sized by
// fixed_block_size from the text length alone. It expects the first r.size bytes to be the same
// hex, so every caller also checks the compile-time compiler. The result returned is the run-time
// one.
Compiled compile(const std::string& text) {
  FormatProgram* p = compile_format(text.data(), static_cast<int32_t>(text.size()));
  Compiled c{hex(p->code(), p->size), dump_format_program(p)};
  // This size-within-capacity check is the whole assertion of ProgramBlockHoldsEveryText below,
  // which calls compile only for it.
  EXPECT_LE(p->size, p->capacity) << text;
  release_format(p);
  // The compile-time compiler of the typed layer, run on the same text, writes the same.
  const auto n = static_cast<int32_t>(text.size());
  std::vector<uint8_t> fixed(static_cast<size_t>(format_compiler::fixed_block_size(n)));
  const format_compiler::FixedResult r =
      format_compiler::compile_fixed(text.data(), n, fixed.data());
  EXPECT_EQ(hex(fixed.data(), r.size), c.bytes) << "compile-time compiler: " << text;
  return c;
}

// Wraps I2 in the outer parentheses plus `groups` inner ones, so nested(2) is "(((I2)))". The
// tables expect nested(16) to compile and nested(17) to give the nesting error after sixteen group
// openers.
std::string nested(int groups) {
  std::string text = "(";
  text.append(static_cast<size_t>(groups), '(');
  text += "I2";
  text.append(static_cast<size_t>(groups), ')');
  return text + ")";
}

// One accepted text: a name for the failure message, the text, and its exact program bytes as hex.
struct Row {
  const char* name;
  std::string text;
  const char* bytes;
};

TEST(FormatCompiler, ProgramBytes) {
  const Row rows[] = {
      // The two formats of the programs.
      {"powtab's format", "(' ',6F6.2)", "22 01 20 AB 06 06 02 1E 08 00"},
      {"matred's format", "(' ',3I4)", "22 01 20 68 03 04 1E 07 00"},
      {"blanks before (", "  (I5)", "48 05 1E 03 00"},
      {"blanks inside a number", "(1X,I 5)", "5D 01 48 05 1E 05 00"},
      {"blanks everywhere", "( 1 X , I5 )", "5D 01 48 05 1E 05 00"},
      {"digits split by a blank form one number", "(1 6X)", "5D 10 1E 03 00"},
      {"commas are optional", "(I5F6.2)", "48 05 8B 06 02 1E 06 00"},
      {"lower case", "(i5,f6.2)", "48 05 8B 06 02 1E 06 00"},
      {"I with m equal to w", "(I5.5)", "88 05 05 1E 04 00"},
      {"E with a zero exponent width", "(E10.3E0)", "CA 0A 03 00 1E 05 00"},
      {"EN then F", "(EN8.2, F8.0)", "8F 02 08 02 8B 08 00 1E 08 00"},
      {"ES with exponent digits", "(ES10.3E2)", "CF 01 0A 03 02 1E 06 00"},
      {"E with exponent letter D", "(E10.3D2)", "CF 06 0A 03 02 1E 06 00"},
      {"G with exponent letter D", "(G10.3D2)", "CF 07 0A 03 02 1E 06 00"},
      {"doubled quote", "('it''s')", "22 04 69 74 27 73 1E 00 00"},
      {"double quotes", "(\"a'b\")", "22 03 61 27 62 1E 00 00"},
      {"H literal keeps its blanks", "(3H a,A)", "22 03 20 61 2C 06 1E 07 00"},
      {"signed scale factor", "(-2PF8.3)", "23 FE 8B 08 03 1E 06 00"},
      {"scale factor and comma", "(2P,F8.3)", "23 02 8B 08 03 1E 06 00"},
      {"A, L, D", "(A,A5,L2,D10.3)", "06 46 05 47 02 89 0A 03 1E 09 00"},
      {"Z forms", "(Z,Z8,Z8.4)", "0D 8D 08 00 8D 08 04 1E 08 00"},
      {"O and B with repeats", "(O,3B8.2,O6)", "0F 04 AF 03 03 08 02 4F 04 06 1E 0B 00"},
      {"Q", "(Q)", "0F 05 1E 03 00"},
      {"BN and BZ", "(BN,BZ)", "17 18 1E 00 00"},
      {"sign modes", "(SP,SS,S)", "15 16 16 1E 00 00"},
      {"positioning", "(T5,TL2,TR3,X)", "5B 05 5C 02 5D 03 5D 01 1E 09 00"},
      {"slash, colon, dollar, backslash", "(2/,:,$,\\)", "32 02 13 19 19 1E 06 00"},
      {"group reverts to itself", "(2(I2,1X),'|')", "2E 02 48 02 5D 01 1A 22 01 7C 1E 0B 00"},
      {"group after I", "(I5,(1X))", "48 05 0E 5D 01 1A 1E 05 00"},
      {"literals only: no reversion", "('a',('b'))", "22 01 61 0E 22 01 62 1A 1E 00 00"},
      {"comma after ( and /", "((,I2/,I3))", "0E 48 02 12 48 03 1A 1E 08 00"},
      {"a number above 120", "(121X)", "5D 7F 79 00 00 00 1E 07 00"},
      {"run-time values", "(^X,^I^)",
       "5D 7F 87 FF FF FF 68 7F 86 FF FF FF 7F 85 FF FF FF 1E 12 00"},
      {"GN is kind 17", "(GN8.2)", "91 02 08 02 1E 05 00"},
      {"characters after the end are not read", "(I2)xyz(", "48 02 1E 03 00"},
      {"sixteen nested groups", nested(16),
       "0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 48 02 1A 1A 1A 1A 1A 1A 1A 1A 1A 1A "
       "1A 1A 1A 1A 1A 1A 1E 23 00"},
  };
  // Each text goes through compile, so every row also checks that both compilers write the same
  // bytes.
  for (const Row& row : rows) {
    const Compiled c = compile(row.text);
    EXPECT_EQ(c.bytes, row.bytes) << row.name << ": " << row.text << " -> " << c.dump;
  }
}

// One rejected text: its program bytes, which hold the error instruction, and the run-time error
// number the walk raises on reaching it.
struct ErrorRow {
  const char* name;
  std::string text;
  const char* bytes;
  int32_t runtime_error;  // raised when the walk reaches the error instruction
};

TEST(FormatCompiler, CompileErrors) {
  const ErrorRow rows[] = {
      {"Q after a count", "(I5,3Q)", "48 05 1F D7 03", 100},
      {"empty text", "", "1F D5 03", 98},
      {"no opening parenthesis", "I5", "1F D5 03", 98},
      {"two commas", "(I5,,F6.2)", "48 05 1F DD 03", 106},
      {"comma after the outer (", "(,I5)", "1F DD 03", 106},
      {"no closing parenthesis", "(I5", "48 05 1F DC 03", 105},
      {"count before T", "(2T5)", "1F D7 03", 100},
      {"count before a colon", "(3:)", "1F D7 03", 100},
      {"count before )", "(I5,3)", "48 05 1F D7 03", 100},
      {"count before BN", "(2BN)", "1F D7 03", 100},
      {"T0", "(T0)", "1F D6 03", 99},
      {"H without a count", "(H)", "1F D8 03", 101},
      {"P without a count", "(P)", "1F D8 03", 101},
      {"m above w", "(I5.6)", "1F DE 03", 107},
      {"F without .d", "(F6)", "1F DB 03", 104},
      {"F without d", "(F6.)", "1F D4 03", 97},
      {"I without w", "(I)", "1F D4 03", 97},
      {"EN with exponent width 0", "(EN10.3E0)", "1F CC 03", 96},
      {"ES with d above w", "(ES4.5)", "1F CB 03", 95},
      {"E without exponent digits", "(E10.3E)", "1F D4 03", 97},
      {"quote not closed", "('abc)", "1F DC 03", 105},
      {"H runs into the end", "(5Habc)", "1F DC 03", 105},
      {"sign without P", "(-2F8.3)", "1F D6 03", 99},
      {"sign without a number", "(-P)", "1F D4 03", 97},
      {"Z with m above w", "(Z4.5)", "1F E6 03", 107},
      {"O with m above w", "(O4.5)", "1F E4 03", 107},
      {"B with m above w", "(B4.5)", "1F E5 03", 107},
      {"seventeen nested groups", nested(17),
       "0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 0E 1F DA 03", 103},
      {"invalid letter", "(C)", "1F DD 03", 106},
      {"N where a descriptor starts", "(N)", "1F DD 03", 106},
      {"byte above 127", "(\xC3\xA9)", "1F DD 03", 106},
      {"number too large at the start", "(99999999999X)", "1F DF 03 03 00", 108},
      {"number too large as w", "(I5,F99999999999.2)", "48 05 1F DF 03 1E 06 00", 108},
      {"number too large before a later descriptor", "(I5,99999999999X,I2)",
       "1F DF 03 00 48 02 1E 07 00", 108},
      {"GN serves no item", "(GN8.2)", "91 02 08 02 1E 05 00", 106},
  };
  // The library must be started before formatted_write; the memory unit is the one the writes go
  // to by MemoryUnit::NUMBER.
  test::start_library();
  MemoryUnit memory;
  for (const ErrorRow& row : rows) {
    // Both compilers must produce the same error program, checked inside compile, before the walk
    // is tried.
    const Compiled c = compile(row.text);
    EXPECT_EQ(c.bytes, row.bytes) << row.name << ": " << row.text << " -> " << c.dump;
    // One integer item: the error surfaces at the item or when the statement finishes.
    EXPECT_EQ(test::formatted_write(MemoryUnit::NUMBER, row.text, {i4(1)}),
              error_number(row.runtime_error))
        << row.name;
    // Takes the record the write left on the memory unit, so each row's statement starts on an
    // empty output.
    memory.take_output();
  }
}

// However a text is made of descriptors that compile to more bytes than they are
// written with, the program stays inside its block.
TEST(FormatCompiler, ProgramBlockHoldsEveryText) {
  // Each piece is repeated with no commas between, so the text grows by the piece's written length
  // while the program may grow by more per piece, for instance where a ^ value or a T count needs
  // a wider encoding.
  const std::string pieces[] = {"X", "Q", "O", "B", "^Z^", "^A^", "^O^.^", "T^", "'a'"};
  for (const std::string& piece : pieces) {
    // Counts from one piece to a thousand cover a block near its smallest size and blocks far
    // larger; for "X" and 7 the text is "(XXXXXXX)".
    for (int n : {1, 7, 50, 1000}) {
      std::string text = "(";
      for (int i = 0; i < n; ++i) text += piece;
      text += ")";
      // The returned bytes are not compared with anything; only the checks compile makes, and any
      // overrun the sanitizer build reports, can fail this test.
      compile(text);  // checks size <= capacity; the sanitizer build sees any overrun
    }
  }
}

}  // namespace
}  // namespace rtlib
