// Random format texts, compiled and walked with a mix of items in both directions: the
// program stays inside its block, every statement ends (with a status or an error, never
// a crash or an endless walk), and the sanitizer build sees no access out of bounds.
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

}  // namespace
}  // namespace rtlib
