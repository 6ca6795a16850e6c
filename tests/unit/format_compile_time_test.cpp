// The compile-time format compiler (compile_fixed, which the typed layer evaluates while a
// program compiles) against the run-time one (compile_format, at the begin call): the same
// bytes and the same error, on the format compiler's own table (format_compiler_test.cpp
// checks every row there), on texts compiled in constant evaluation here, and on the
// format texts of the fuzz corpus, and the error column the compile-time check reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/read_items.h"
#include "rtlib/edit/format_compiler.h"
#include "rtlib/edit/format_compiler_core.h"

namespace rtlib {
namespace {

namespace fc = format_compiler;

// What a compiler gives for one text: the program bytes and the compile error in them.
struct Outcome {
  std::vector<uint8_t> bytes;
  int32_t error = 0;
  bool operator==(const Outcome&) const = default;
};

// The compile error an error instruction in the program holds, found by walking it.
int32_t error_in(const uint8_t* code, int32_t size) {
  FormatInstruction ins;
  for (const uint8_t* p = code; p < code + size;) {
    p = decode_instruction(p, ins);
    if (ins.kind == FMT_ERROR) return ins.tail;
    if (ins.kind == FMT_END) break;
  }
  return 0;
}

Outcome run_time(std::string_view text) {
  FormatProgram* p = compile_format(text.data(), static_cast<int32_t>(text.size()));
  Outcome o{{p->code(), p->code() + p->size}, error_in(p->code(), p->size)};
  release_format(p);
  return o;
}

Outcome fixed(std::string_view text) {
  const auto n = static_cast<int32_t>(text.size());
  std::vector<uint8_t> block(static_cast<size_t>(fc::fixed_block_size(n)));
  const fc::FixedResult r = fc::compile_fixed(text.data(), n, block.data());
  block.resize(static_cast<size_t>(r.size));
  // The error the compilation reports is the one its program holds.
  EXPECT_EQ(r.error, error_in(block.data(), r.size)) << text;
  return Outcome{block, r.error};
}

// Texts compiled in constant evaluation: one of each instruction kind and one of each
// compile error, with the cases where the two compilers' paths differ most (a long
// number, a deferred 991, "^", H literals, doubled quotes).
constexpr std::string_view CONSTANT_TEXTS[] = {
    "(' ',6F6.2)", "(' ',3I4)", "  (1X,I 5)", "(i5,f6.2)", "(E10.3E0)", "(EN8.2, F8.0)",
    "(ES10.3E2)", "(E10.3D2)", "(G10.3D2)", "('it''s')", "(\"a'b\")", "(3H a,A)", "(-2PF8.3)",
    "(A,A5,L2,D10.3)", "(Z,Z8,Z8.4)", "(O,3B8.2,O6)", "(Q)", "(BN,BZ)", "(SP,SS,S)",
    "(T5,TL2,TR3,X)", "(2/,:,$,\\)", "(2(I2,1X),'|')", "(121X)", "(^X,^I^)", "(GN8.2)", "(I2)xyz(",
    "(1234567890X)", "(((((((((((((((((I2))))))))))))))))",
    // errors
    "(I5,3Q)", "", "I5", "(I5,,F6.2)", "(I5", "(T0)", "(H)", "(I5.6)", "(F6)", "(F6.)",
    "(EN10.3E0)", "(ES4.5)", "('abc)", "(5Habc)", "(-2F8.3)", "(Z4.5)", "(O4.5)", "(B4.5)",
    "((((((((((((((((((I2))))))))))))))))))", "(C)", "(\xC3\xA9)", "(99999999999X)",
    "(I5,99999999999X,I2)", "(I5,F99999999999.2)"};
constexpr size_t CONSTANT_COUNT = std::size(CONSTANT_TEXTS);
constexpr size_t CONSTANT_BLOCK = 256;

struct ConstantOutcome {
  std::array<uint8_t, CONSTANT_BLOCK> bytes{};
  fc::FixedResult result;
};

constexpr ConstantOutcome compile_constant(std::string_view text) {
  ConstantOutcome o;
  o.result = fc::compile_fixed(text.data(), static_cast<int32_t>(text.size()), o.bytes.data());
  return o;
}

constexpr std::array<ConstantOutcome, CONSTANT_COUNT> compile_constants() {
  std::array<ConstantOutcome, CONSTANT_COUNT> all{};
  for (size_t i = 0; i < CONSTANT_COUNT; ++i) all[i] = compile_constant(CONSTANT_TEXTS[i]);
  return all;
}

// Evaluated while this test compiles.
constexpr std::array<ConstantOutcome, CONSTANT_COUNT> CONSTANT_OUTCOMES = compile_constants();
static_assert(std::all_of(CONSTANT_TEXTS, CONSTANT_TEXTS + CONSTANT_COUNT, [](auto t) {
  return fc::fixed_block_size(static_cast<int32_t>(t.size())) <= int32_t{CONSTANT_BLOCK};
}));

TEST(FormatCompileTime, ConstantEvaluationGivesTheRunTimeProgram) {
  for (size_t i = 0; i < CONSTANT_COUNT; ++i) {
    const ConstantOutcome& c = CONSTANT_OUTCOMES[i];
    const Outcome at_compile_time{{c.bytes.begin(), c.bytes.begin() + c.result.size},
                                  c.result.error};
    EXPECT_EQ(at_compile_time, run_time(CONSTANT_TEXTS[i])) << CONSTANT_TEXTS[i];
  }
}

// The format text the format fuzz target takes from one input, read as it reads it.
std::string fuzz_format_text(const std::string& data) {
  fuzz::FuzzInput in(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  const int32_t item_count = in.take_in(0, 9);
  const int32_t same_kind = in.take<uint8_t>() & 1;
  in.take_in(0, fuzz::KIND_COUNT - 1);
  for (int32_t i = 0; i < item_count; ++i) {
    if (!same_kind) in.take_in(0, fuzz::KIND_COUNT - 1);
    in.take_in(0, 12);
    in.take<uint64_t>();
    in.take<uint64_t>();
  }
  for (int32_t i = 0; i < 3; ++i) in.take_in(-3, 40);
  in.take_in(0, 2);
  return in.text(static_cast<size_t>(in.take_in(0, 255)));
}

// Every corpus input of every fuzz target: its format text, and its whole bytes as a text.
TEST(FormatCompileTime, FuzzCorpusGivesTheSameProgram) {
  const std::filesystem::path corpus = std::filesystem::path(RTLIB_SOURCE_DIR) / "fuzz/corpus";
  int32_t texts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::string> candidates{data};
    if (entry.path().parent_path().filename() == "format_fuzz") {
      candidates.push_back(fuzz_format_text(data));
    }
    for (const std::string& text : candidates) {
      EXPECT_EQ(fixed(text), run_time(text)) << entry.path() << ": " << text;
      ++texts;
    }
  }
  EXPECT_GT(texts, 20);
}

// The compile-time check names the column where the descriptor in error starts.
TEST(FormatCompileTime, ErrorColumns) {
  struct Row {
    std::string_view text;
    int32_t error;
    int32_t column;
  };
  const Row rows[] = {
      {"I5", FERR_NO_OPENING, 1},
      {"  I5", FERR_NO_OPENING, 3},
      {"(I5.6)", FERR_I_M_EXCEEDS_W, 2},
      {"(I5, F6)", FERR_NO_POINT, 6},
      {"(I5,3Q)", FERR_UNEXPECTED_NUMBER, 5},
      {"(I5", FERR_UNEXPECTED_END, 4},
      {"(I5,'ab)", FERR_UNEXPECTED_END, 5},
      {"(I5,99999999999X,I2)", FERR_NUMBER_TOO_LARGE, 5},
      {"(I5,#)", FERR_INVALID_CHARACTER, 5},
      {"(I2)", 0, 0},
  };
  for (const Row& row : rows) {
    const auto n = static_cast<int32_t>(row.text.size());
    std::vector<uint8_t> block(static_cast<size_t>(fc::fixed_block_size(n)));
    const fc::FixedResult r = fc::compile_fixed(row.text.data(), n, block.data());
    EXPECT_EQ(r.error, row.error) << row.text;
    EXPECT_EQ(r.column, row.column) << row.text;
  }
}

}  // namespace
}  // namespace rtlib
