// Random format texts, compiled and walked with a mix of items in both directions: the
// program stays inside its block, every statement ends (with a status or an error, never
// a crash or an endless walk), and the sanitizer build sees no access out of bounds. The
// repeat skipping of the walk changes nothing a statement writes, reads or serves.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "memory_unit.h"
#include "rtlib/edit/format_compiler.h"
#include "rtlib/edit/format_walker.h"
#include "test_support.h"

namespace rtlib {
namespace {

using namespace test;

// Pieces that format texts are made of, with counts kept small so that groups and
// repeats stay cheap to walk.
std::string random_format(std::mt19937& rng) {
  static const char* const pieces[] = {
      "(",   ")",   ",",  "I3", "I2.1", "F6.2", "E9.2", "ES9.2E1",    "EN9.1", "G8.2", "D9.2",
      "A",   "A3",  "L2", "Z4", "B",    "O3.2", "Q",    "2",          "3",     "'ab'", "2Hxy",
      "/",   ":",   "$",  "\\", "SP",   "SS",   "BN",   "BZ",         "-1P",   "2P",   "T3",
      "TL2", "TR1", "2X", "X",  "^",    ".",    "'",    "9999999999", "GN5.1", "C",    " "};
  const int n = std::uniform_int_distribution<int>(0, 12)(rng);
  std::string text = rng() % 8 == 0 ? "" : "(";
  for (int i = 0; i < n; ++i) {
    text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
  }
  if (rng() % 4 != 0) text += ")";
  return text;
}

TEST(FormatWalkProperty, RandomFormatsEndInBothDirections) {
  start_library();
  auto memory = std::make_unique<MemoryUnit>();
  const int32_t values[] = {2, 1, 3};
  format_walk_state.values = values;
  format_walk_state.value_count = 3;
  std::mt19937 rng(97);
  for (int i = 0; i < 4000; ++i) {
    const std::string format = random_format(rng);
    FormatProgram* p = compile_format(format.data(), static_cast<int32_t>(format.size()));
    ASSERT_LE(p->size, p->capacity) << format;
    ASSERT_GE(p->size, 3) << format;
    dump_format_program(p);
    release_format(p);

    formatted_write(MemoryUnit::NUMBER, format,
                    {i4(-12), r4(1.5f), text("xyz"), l4(1), r8(-2.25), i4(7)});
    memory->take_output();

    memory->set_input(" 12 3.5 abc T\n1,2,3\n\n  7  8 9\n");
    memory->unit()->flags = 0;
    int32_t a = 0;
    float b = 0;
    char c[3];
    int32_t d = 0;
    io_read_begin(MemoryUnit::NUMBER, format.data(), static_cast<int32_t>(format.size()), nullptr,
                  0, nullptr, 7);
    io_in_i4_f(&a);
    io_in_r4_f(&b);
    io_in_char_f(c, 3);
    io_in_l4_f(&d);
    io_read_end();
  }
  format_walk_state.reset();
  memory.reset();
}

// A format of groups with repeat counts around pieces that serve items, put literals,
// end records, move in the record or change modes, and pieces that do nothing.
std::string random_group(std::mt19937& rng, int depth) {
  static const char* const counts[] = {"", "2", "3", "7", "40"};
  static const char* const pieces[] = {"X",  "2X",   "TL1", "TR2", "T3", "''",  "0H",
                                       "SP", "SS",   "BZ",  "BN",  "1P", "'a'", "/",
                                       "I2", "F5.1", "A2",  ":",   "$",  "TL9", "T1"};
  std::string text = counts[rng() % std::size(counts)];
  text += "(";
  const int n = std::uniform_int_distribution<int>(1, 4)(rng);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ",";
    if (depth < 3 && rng() % 3 == 0) {
      text += random_group(rng, depth + 1);
    } else {
      text += pieces[rng() % std::size(pieces)];
    }
  }
  return text + ")";
}

// What a statement left: its status, the bytes written or the values read.
std::string run_write(const std::string& format, MemoryUnit& memory) {
  memory.start_output();
  const int32_t status = formatted_write(MemoryUnit::NUMBER, format,
                                         {i4(12), r4(1.5f), text("xy"), i4(-3), r4(-2.5f)});
  return std::to_string(status) + ":" + memory.take_output();
}

std::string run_read(const std::string& format, MemoryUnit& memory) {
  memory.set_input("1234567890\nabcdefghij\n 12 3.5 xy\n");
  memory.unit()->flags = 0;
  int32_t a = -1;
  float b = -1;
  char c[2] = {'?', '?'};
  io_read_begin(MemoryUnit::NUMBER, format.data(), static_cast<int32_t>(format.size()), nullptr, 0,
                nullptr, 7);
  io_in_i4_f(&a);
  io_in_r4_f(&b);
  io_in_char_f(c, 2);
  const int32_t status = io_read_end();
  return std::to_string(status) + ":" + std::to_string(a) + " " + std::to_string(b) + " " +
         std::string(c, 2) + " at " + std::to_string(memory.unit()->pos);
}

TEST(FormatWalkProperty, RepeatSkippingPutsAndServesWhatTheFullWalkDoes) {
  start_library();
  auto memory = std::make_unique<MemoryUnit>();
  std::mt19937 rng(2026);
  for (int i = 0; i < 3000; ++i) {
    std::string format = "(" + random_group(rng, 0) + ",I3," + random_group(rng, 0) + ")";
    format_walk_state.repeat_skipping = false;
    const std::string written = run_write(format, *memory);
    const std::string read = run_read(format, *memory);
    format_walk_state.repeat_skipping = true;
    EXPECT_EQ(run_write(format, *memory), written) << format;
    EXPECT_EQ(run_read(format, *memory), read) << format;
  }
  format_walk_state.reset();
  memory.reset();
}

}  // namespace
}  // namespace rtlib
