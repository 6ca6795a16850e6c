// The items of the fuzz targets' READs: a mix of every item type, each read into a block of
// exactly its size filled with a marker byte, so that a write past an item is caught and
// an item left alone is seen.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "rtlib/rtlib.h"

namespace rtlib::fuzz {

enum ItemKind : int32_t { I1, I2, I4, L1, L2, L4, R4, R8, C8, C16, CHAR, KIND_COUNT };
inline constexpr int32_t ITEM_SIZE[KIND_COUNT] = {1, 2, 4, 1, 2, 4, 4, 8, 8, 16, 0};
inline constexpr uint8_t MARKER = 0xA5;

struct ItemShape {
  ItemKind kind = I4;
  int32_t length = 0;  // of a character item
  int32_t size() const { return kind == CHAR ? length : ITEM_SIZE[kind]; }
};

// 0, end of file, end of record or an error number.
inline bool valid_status(int32_t status) { return status >= -2; }

// One item call of a READ, formatted or list-directed, into var.
inline int32_t read_item(const ItemShape& item, uint8_t* var, bool formatted) {
  auto* i1 = reinterpret_cast<int8_t*>(var);
  auto* i2 = reinterpret_cast<int16_t*>(var);
  auto* i4 = reinterpret_cast<int32_t*>(var);
  auto* r4 = reinterpret_cast<float*>(var);
  auto* r8 = reinterpret_cast<double*>(var);
  switch (item.kind) {
    case I1: return formatted ? io_in_i1_f(i1) : io_in_i1(i1);
    case I2: return formatted ? io_in_i2_f(i2) : io_in_i2(i2);
    case I4: return formatted ? io_in_i4_f(i4) : io_in_i4(i4);
    case L1: return formatted ? io_in_l1_f(i1) : io_in_l1(i1);
    case L2: return formatted ? io_in_l2_f(i2) : io_in_l2(i2);
    case L4: return formatted ? io_in_l4_f(i4) : io_in_l4(i4);
    case R4: return formatted ? io_in_r4_f(r4) : io_in_r4(r4);
    case R8: return formatted ? io_in_r8_f(r8) : io_in_r8(r8);
    case C8: return formatted ? io_in_c8_f(r4) : io_in_c8(r4);
    case C16: return formatted ? io_in_c16_f(r8) : io_in_c16(r8);
    default: {
      char* text = reinterpret_cast<char*>(var);
      return formatted ? io_in_char_f(text, item.length) : io_in_char(text, item.length);
    }
  }
}

// What one READ left: each item's bytes, and the status of each call (begin and end too).
struct ReadOutcome {
  std::vector<std::string> items;
  std::vector<int32_t> statuses;
  bool operator==(const ReadOutcome&) const = default;
};

// The item calls and the end of a READ whose begin answered begin_status. Checked: every
// call answers a valid status, and no item changes after a call that answered another
// status than 0.
template <typename Item>
ReadOutcome read_items(int32_t begin_status, const std::vector<Item>& items, bool formatted) {
  ReadOutcome outcome;
  outcome.statuses.push_back(begin_status);
  bool failed = begin_status != 0;
  for (const ItemShape& item : items) {
    const auto n = static_cast<size_t>(item.size());
    const std::unique_ptr<uint8_t[]> var(new uint8_t[n == 0 ? 1 : n]);
    std::memset(var.get(), MARKER, n);
    const int32_t status = read_item(item, var.get(), formatted);
    check(valid_status(status), "an item answers 0, end of file or an error number");
    outcome.items.emplace_back(reinterpret_cast<const char*>(var.get()), n);
    if (failed) {
      check(outcome.items.back() == std::string(n, static_cast<char>(MARKER)),
            "an item after a failure keeps its value");
    }
    failed = failed || status != 0;
    outcome.statuses.push_back(status);
  }
  outcome.statuses.push_back(io_read_end());
  check(valid_status(outcome.statuses.back()), "the end answers 0, end of file or an error number");
  return outcome;
}

}  // namespace rtlib::fuzz
