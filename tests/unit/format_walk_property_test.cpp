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

#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t RANDOM_STEPS = 200'000;
#else
constexpr int32_t RANDOM_STEPS = 1'000'000;
#endif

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

// A number for an instruction: mostly small, else the edges of the one-byte form, wide
// numbers and run-time values (below -120; three are supplied).
int32_t random_number(std::mt19937& rng) {
  static const int32_t edges[] = {0,   1,    -1,        120,      -120,     121,     127,
                                  255, 1000, INT32_MAX, -121 - 0, -121 - 1, -121 - 2};
  if (rng() % 3 != 0) return static_cast<int32_t>(rng() % 40);
  return edges[rng() % std::size(edges)];
}

// A program of one random instruction (a data edit descriptor with any count and
// parameters, an extended one, a colon, a mode, a scale factor or the end), then I2 and
// the end, walked from its start for a waiting item or for none.
void write_random_program(std::mt19937& rng, FormatProgram* program) {
  static const uint8_t kinds[] = {FMT_A,  FMT_L,  FMT_I,     FMT_D,     FMT_E,  FMT_F,
                                  FMT_G,  FMT_Z,  FMT_F,     FMT_F,     FMT_E,  FMT_EXTENDED,
                                  FMT_SP, FMT_BZ, FMT_SCALE, FMT_COLON, FMT_END};
  uint8_t* const code = program->code();
  uint8_t* p = code;
  const uint8_t kind = kinds[rng() % std::size(kinds)];
  if (kind == FMT_END) {
    *p++ = FMT_END;
    *p++ = 0;  // no reversion
    *p++ = 0;
  } else {
    const bool has_count = kind == FMT_SCALE || rng() % 2 == 0;
    const auto params = static_cast<int32_t>(kind == FMT_SCALE ? 0 : rng() % 4);
    *p++ = static_cast<uint8_t>(kind | (has_count ? OP_COUNT : 0) | (params << OP_PARAM_SHIFT));
    if (kind == FMT_EXTENDED) *p++ = static_cast<uint8_t>(rng() % 8);
    if (has_count) p += encode_number(random_number(rng), p);
    for (int32_t i = 0; i < params; ++i) p += encode_number(random_number(rng), p);
  }
  *p++ = FMT_I | 1 << OP_PARAM_SHIFT;
  p += encode_number(2, p);
  *p++ = FMT_END;
  *p++ = 0;
  *p++ = 0;
  program->size = static_cast<int32_t>(p - code);
}

// What a walk left: the unit's descriptor block, where the walk stands and what it
// counted, the positioning left over.
std::string walk_result(const FormatProgram* program) {
  const Unit& u = *exec_state.unit;
  const FormatWalkState& ws = format_walk_state;
  return std::to_string(u.fmt_desc) + " " + std::to_string(u.fmt_sub) + " " +
         std::to_string(u.fmt_repeat) + " " + std::to_string(u.fmt_w) + " " +
         std::to_string(u.fmt_d) + " " + std::to_string(u.fmt_e) + " " +
         std::to_string(u.fmt_by_type) + " " + std::to_string(u.fmt_scale) + " " +
         std::to_string(u.fmt_plus) + " at " + std::to_string(ws.position - program->code()) +
         " served " + std::to_string(ws.served) + " " + std::to_string(ws.reverted) + " " +
         std::to_string(ws.blank_zero) + " blanks " + std::to_string(record_state.pending_blanks) +
         " " + std::to_string(record_state.column_offset);
}

// The quick steps of the walk (a plain data edit descriptor for a waiting item, the end
// for none) leave the unit and the walk as the full decoding does, for a million random
// instructions and the edge numbers of the program encoding.
TEST(FormatWalkProperty, QuickStepsLeaveWhatTheFullWalkLeaves) {
  start_library();
  auto memory = std::make_unique<MemoryUnit>();
  const int32_t values[] = {5, -1, 0};
  format_walk_state.values = values;
  format_walk_state.value_count = 3;
  alignas(FormatProgram) uint8_t block[sizeof(FormatProgram) + 64];
  auto* program = new (block) FormatProgram{0, 64};
  exec_state.unit = memory->unit();
  exec_state.format = program;
  exec_state.writing = false;
  const int32_t item_types[] = {3, 8, 10, 11, 12, 14};
  std::mt19937 rng(1213);
  int32_t failures = 0;
  for (int32_t i = 0; i < RANDOM_STEPS && failures < 5; ++i) {
    write_random_program(rng, program);
    exec_state.item.type = item_types[rng() % std::size(item_types)];
    const int32_t waiting = static_cast<int32_t>(rng() % 2);
    std::string results[2];
    for (const bool quick : {false, true}) {
      format_walk_state.quick_steps = quick;
      start_format_walk();
      format_walk_state.served = 0;
      record_state.pending_blanks = 3;
      record_state.column_offset = 1;
      walk_format_instructions(waiting);
      results[quick] = walk_result(program);
    }
    if (results[0] != results[1]) {
      ++failures;
      ADD_FAILURE() << dump_format_program(program) << " waiting " << waiting << ": full "
                    << results[0] << ", quick " << results[1];
    }
  }
  format_walk_state.reset();
  exec_state.format = nullptr;
  exec_state.unit = nullptr;
  memory.reset();
}

}  // namespace
}  // namespace rtlib
