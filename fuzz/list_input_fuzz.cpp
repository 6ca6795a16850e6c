// Fuzz target: list-directed input. Any bytes become the records of a unit in memory, read
// by one list-directed READ into a mix of integer, logical, real, complex and character
// items, each in a block of exactly its size filled with a marker byte. Checked: every call
// answers 0, end of file or an error number; no item changes after the call that returned
// a nonzero status; the same bytes read again from a fresh library give the same items and
// statuses; and where the bytes are only digits, blanks, commas and line ends and every
// item is a 4-byte integer, the items are those of a small model of the value scanner
// (null values keep the item, a record end is a blank, a value of more than 519 characters
// is cut, one beyond 32 bits fails).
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
#include "rtlib/rtlib.h"
#include "test_support.h"

namespace {

using rtlib::fuzz::check;

using rtlib::fuzz::ItemShape;
using rtlib::fuzz::MARKER;
using rtlib::fuzz::ReadOutcome;

ReadOutcome read_all(const std::string& input, const std::vector<ItemShape>& items) {
  rtlib::fuzz::start_library_with_handles();
  auto memory = std::make_unique<rtlib::test::MemoryUnit>();
  rtlib::fuzz::serve_input(*memory, input);
  const int32_t begin =
      io_read_begin(rtlib::test::MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 7);
  const ReadOutcome outcome = rtlib::fuzz::read_items(begin, items, false);
  memory.reset();
  rtlib::handles_release();
  return outcome;
}

// The model: digits, blanks, commas and LF only, 4-byte integer items. Answers for each item
// its value, or nothing for a null value or an item not reached; failed is the first item
// whose value could not be had (end of input, or beyond 32 bits), items.size() if none.
struct ModelResult {
  std::vector<std::pair<bool, int64_t>> values;  // (changed, value)
  size_t failed;
};

ModelResult model(const std::string& input, size_t count) {
  ModelResult r{std::vector<std::pair<bool, int64_t>>(count, {false, 0}), count};
  size_t at = 0;
  char last = ',';
  for (size_t item = 0; item < count; ++item) {
    std::string digits;
    for (;;) {
      if (at == input.size()) {
        if (digits.empty()) {
          r.failed = item;  // end of input while a value is sought
          return r;
        }
        break;  // the last record ends without its line end
      }
      const char c = input[at++];
      if (c >= '0' && c <= '9') {
        if (digits.size() < 519) digits += c;
        continue;
      }
      if (c == ',') {
        if (digits.empty() && last == ' ') {
          last = ',';
          continue;
        }
        last = ',';
        break;
      }
      // A blank or a record end.
      if (digits.empty()) continue;
      last = ' ';
      break;
    }
    if (digits.empty()) continue;  // a null value
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string significant = digits.substr(first);
    if (significant.size() > 10 || std::stoll("0" + significant) > INT32_MAX) {
      r.failed = item;
      return r;
    }
    r.values[item] = {true, std::stoll("0" + significant)};
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtlib::fuzz::FuzzInput in(data, size);
  const int32_t item_count = in.take_in(0, 12);
  std::vector<ItemShape> items(static_cast<size_t>(item_count));
  for (ItemShape& item : items) {
    item.kind = static_cast<rtlib::fuzz::ItemKind>(in.take_in(0, rtlib::fuzz::KIND_COUNT - 1));
    item.length = in.take_in(0, 12);
  }
  std::string input = in.rest();
  input.resize(std::min<size_t>(input.size(), 1 << 15));

  const ReadOutcome first = read_all(input, items);
  check(read_all(input, items) == first, "the same bytes read twice give the same items");

  const bool modelled = std::all_of(items.begin(), items.end(),
                                    [](const ItemShape& i) { return i.kind == rtlib::fuzz::I4; }) &&
                        input.find_first_not_of("0123456789 ,\n") == std::string::npos;
  if (modelled) {
    const ModelResult expected = model(input, items.size());
    for (size_t i = 0; i < items.size() && i < expected.failed; ++i) {
      int32_t value;
      std::memcpy(&value, first.items[i].data(), sizeof value);
      if (expected.values[i].first) {
        check(value == expected.values[i].second, "an integer has the value the model reads");
      } else {
        check(first.items[i] == std::string(4, static_cast<char>(MARKER)),
              "a null value keeps the item");
      }
      check(first.statuses[i + 1] == 0, "an item the model reads answers 0");
    }
    if (expected.failed < items.size()) {
      check(first.statuses[expected.failed + 1] != 0, "an item the model cannot read fails");
    }
  }
  return 0;
}
