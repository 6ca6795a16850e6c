// Fuzz target: format texts. Any byte string is compiled, then walked by a WRITE and a READ
// with a mix of items on a unit whose records stay in memory. Checked: the program lies
// inside its block and decodes from its start to an end or error instruction without
// passing its size; both statements end (libFuzzer's timeout catches an endless walk) with
// 0, end of file or an error number; a READ changes no item after the call that returned a
// nonzero status and no byte outside an item; and where the program is one data edit
// descriptor rI w (repeat r, width w), every field a WRITE puts is exactly w columns wide:
// k fields make ceil(k/r) records of r fields, the last one of what is left. The READ is
// made again behind a record of some length through a buffer of a few bytes, so that
// its records cross refills: it must read the same.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/input_file.h"
#include "fuzz/read_items.h"
#include "memory_unit.h"
#include "rtlib/edit/format_compiler.h"
#include "rtlib/edit/format_walker.h"
#include "rtlib/rtlib.h"
#include "test_support.h"

namespace {

using namespace rtlib::fuzz;

// An item as the WRITE puts it; the READ reads one of its shape.
struct Item : ItemShape {
  uint8_t bytes[16];  // the value written
  std::string text;   // a character item's value, letters only
  int32_t fields() const { return kind == C8 || kind == C16 ? 2 : 1; }
};

template <typename T>
T as(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

int32_t write_item(const Item& item) {
  const uint8_t* b = item.bytes;
  switch (item.kind) {
    case I1: return io_out_i1_f(as<int8_t>(b));
    case I2: return io_out_i2_f(as<int16_t>(b));
    case I4: return io_out_i4_f(as<int32_t>(b));
    case L1: return io_out_l1_f(as<int8_t>(b));
    case L2: return io_out_l2_f(as<int16_t>(b));
    case L4: return io_out_l4_f(as<int32_t>(b));
    case R4: return io_out_r4_f(as<float>(b));
    case R8: return io_out_r8_f(as<double>(b));
    case C8: return io_out_c8_f(as<float>(b), as<float>(b + 4));
    case C16: return io_out_c16_f(as<double>(b), as<double>(b + 8));
    default: return io_out_chars_f(item.text.data(), item.length);
  }
}

// The program decodes from its start to its end or error instruction inside its size.
void check_program(const rtlib::FormatProgram* p) {
  check(p->size >= 3 && p->size <= p->capacity, "the program lies inside its block");
  const uint8_t* const begin = p->code();
  const uint8_t* const end = begin + p->size;
  rtlib::FormatInstruction ins;
  for (const uint8_t* at = begin;;) {
    check(at < end, "an instruction starts inside the program");
    at = rtlib::decode_instruction(at, ins);
    check(at <= end, "an instruction ends inside the program");
    if (ins.kind == rtlib::FMT_END || ins.kind == rtlib::FMT_ERROR) return;
  }
}

// A program of one data edit descriptor with a width, then the end: the descriptor's
// repeat count and width, or {0, 0}.
struct Shape {
  int32_t repeat = 0;
  int32_t width = 0;
};

Shape single_descriptor(const rtlib::FormatProgram* p) {
  rtlib::FormatInstruction ins;
  const uint8_t* at = rtlib::decode_instruction(p->code(), ins);
  const bool data =
      (ins.kind >= rtlib::FMT_A && ins.kind <= rtlib::FMT_Z) || ins.kind == rtlib::FMT_EXTENDED;
  if (!data || ins.param_count < 1 || ins.params[0] <= 0) return {};
  if (ins.has_count && ins.count <= 0) return {};
  const int32_t repeat = ins.has_count ? ins.count : 1;
  rtlib::FormatInstruction next;
  rtlib::decode_instruction(at, next);
  if (next.kind != rtlib::FMT_END) return {};
  return {repeat, ins.params[0]};
}

void check_single_descriptor_records(const std::string& out, Shape shape, int64_t fields) {
  std::vector<int64_t> records;
  if (fields == 0) records.push_back(0);
  for (int64_t left = fields; left > 0; left -= shape.repeat) {
    records.push_back(std::min<int64_t>(left, shape.repeat) * shape.width);
  }
  size_t at = 0;
  for (const int64_t length : records) {
    check(out.size() >= at + static_cast<size_t>(length) + 2, "a record as long as its fields");
    at += static_cast<size_t>(length);
    check(out.compare(at, 2, "\r\n") == 0, "a record ends where its fields end");
    at += 2;
  }
  check(at == out.size(), "as many records as the fields fill");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtlib::fuzz::FuzzInput in(data, size);
  const int32_t item_count = in.take_in(0, 9);
  const int32_t same_kind = in.take<uint8_t>() & 1;
  std::vector<Item> items(static_cast<size_t>(item_count));
  ItemKind kind = static_cast<ItemKind>(in.take_in(0, KIND_COUNT - 1));
  for (Item& item : items) {
    if (!same_kind) kind = static_cast<ItemKind>(in.take_in(0, KIND_COUNT - 1));
    item.kind = kind;
    item.length = in.take_in(0, 12);
    const uint64_t low = in.take<uint64_t>();
    const uint64_t high = in.take<uint64_t>();
    std::memcpy(item.bytes, &low, 8);
    std::memcpy(item.bytes + 8, &high, 8);
    for (int32_t i = 0; i < item.length; ++i)
      item.text += static_cast<char>('a' + item.bytes[i] % 26);
  }
  const int32_t values[3] = {in.take_in(-3, 40), in.take_in(-3, 40), in.take_in(-3, 40)};
  const int32_t advance = in.take_in(0, 2);
  const int32_t narrow_capacity = in.take_in(2, 64);
  const int32_t lead = in.take_in(0, 130);
  const std::string format = in.text(in.take_in(0, 255));
  std::string input = in.rest();

  rtlib::fuzz::start_library_with_handles();
  auto memory = std::make_unique<rtlib::test::MemoryUnit>();
  rtlib::format_walk_state.values = values;
  rtlib::format_walk_state.value_count = 3;
  const auto length = static_cast<int32_t>(format.size());

  // The program alone, in a block of exactly its capacity.
  rtlib::FormatProgram* program = rtlib::compile_format(format.data(), length);
  check_program(program);
  const Shape shape = single_descriptor(program);
  rtlib::dump_format_program(program);
  rtlib::release_format(program);

  // WRITE, at most a buffer of output.
  rtlib::fuzz::bound_output(*memory);
  const char* const adv = advance == 1 ? "NO" : advance == 2 ? "YES" : nullptr;
  const int32_t adv_len = adv != nullptr ? static_cast<int32_t>(std::strlen(adv)) : 0;
  io_write_begin(rtlib::test::MemoryUnit::NUMBER, format.data(), length, adv, adv_len, 1);
  int64_t fields = 0;
  for (const Item& item : items) {
    write_item(item);
    fields += item.fields();
  }
  const int32_t written = io_write_end();
  check(valid_status(written), "a WRITE ends with 0 or an error number");
  const std::string out = memory->take_output();
  if (written == 0 && shape.width > 0 && advance != 1)
    check_single_descriptor_records(out, shape, fields);

  // READ: every item in a block of its own size, filled with a marker byte.
  rtlib::fuzz::serve_input(*memory, input);
  int32_t size_var = 0;
  const ReadOutcome whole =
      read_items(io_read_begin(rtlib::test::MemoryUnit::NUMBER, format.data(), length, adv, adv_len,
                               advance == 1 ? &size_var : nullptr, 7),
                 items, true);
  const int32_t whole_size = size_var;
  memory.reset();

  // The same READ behind a record of lead bytes, through a buffer of a few bytes: its
  // records cross refills at every place, and T, TL, TR, X, Q and the record ends read
  // what they read from one buffer.
  memory = std::make_unique<rtlib::test::MemoryUnit>(narrow_capacity);
  rtlib::fuzz::serve_input(*memory, std::string(static_cast<size_t>(lead), 'x') + "\n" + input);
  check(io_read_begin(rtlib::test::MemoryUnit::NUMBER, "()", 2, nullptr, 0, nullptr, 7) == 0 &&
            io_read_end() == 0,
        "the lead record is skipped");
  size_var = 0;
  const ReadOutcome narrow =
      read_items(io_read_begin(rtlib::test::MemoryUnit::NUMBER, format.data(), length, adv, adv_len,
                               advance == 1 ? &size_var : nullptr, 7),
                 items, true);
  // Where the file ends is not compared: an error caught at the end of the input skips
  // the rest of its record, and whether that meets the end of the file depends on the
  // records before it.
  auto ends_file = [](const ReadOutcome& r) {
    return std::find(r.statuses.begin(), r.statuses.end(), -1) != r.statuses.end();
  };
  check(ends_file(whole) || ends_file(narrow) || (narrow == whole && size_var == whole_size),
        "a READ across refills reads what it reads from one buffer");

  rtlib::format_walk_state.reset();
  memory.reset();
  rtlib::handles_release();
  return 0;
}
