// A formatted sequential unit whose records stay in memory: output collects in its buffer
// (never written to a handle), input is served from bytes placed in the buffer. Tests and
// benchmarks run whole statements through the public calls against it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/rtlib.h"

namespace rtlib::test {

class MemoryUnit {
 public:
  static constexpr int32_t NUMBER = 10;
  static constexpr int32_t SLOT = 1;

  explicit MemoryUnit(int32_t capacity = 1 << 16) {
    unit_ = allocate_unit(capacity);
    set_unit_name(unit_, "memory");
    unit_->kind = KIND_FORMATTED_SEQUENTIAL;
    unit_->xflags = X_LIST_CC;
    unit_->handle = -1;
    unit_->recl = capacity;  // no record is too long
    unit_table.number[SLOT] = NUMBER;
    unit_table.unit[SLOT] = unit_;
    start_output();
  }
  ~MemoryUnit() {
    unit_table.unit[SLOT] = nullptr;
    unit_table.number[SLOT] = NO_UNIT_NUMBER;
    if (exec_state.unit == unit_) exec_state.unit = nullptr;
    free_unit(unit_);
  }
  MemoryUnit(const MemoryUnit&) = delete;
  MemoryUnit& operator=(const MemoryUnit&) = delete;

  Unit* unit() const { return unit_; }

  // An empty output buffer in output mode: WRITEs append their records to it.
  void start_output() {
    unit_->pos = 0;
    unit_->last = unit_->record_capacity - 1;
    unit_->flags = UNIT_OUTPUT_MODE;
  }
  // The bytes written since start_output; the buffer is emptied.
  std::string take_output() {
    std::string bytes(reinterpret_cast<const char*>(unit_->record),
                      static_cast<size_t>(unit_->pos));
    start_output();
    return bytes;
  }
  // Input: the bytes become the unit's buffer, to be read from the start.
  void set_input(const std::string& bytes) {
    if (bytes.size() > static_cast<size_t>(unit_->record_capacity)) {
      std::fprintf(stderr, "MemoryUnit: %zu bytes of input, room for %d\n", bytes.size(),
                   unit_->record_capacity);
      std::abort();
    }
    std::memcpy(unit_->record, bytes.data(), bytes.size());
    unit_->pos = 0;
    unit_->last = static_cast<int32_t>(bytes.size()) - 1;
    unit_->flags = 0;
  }

 private:
  Unit* unit_ = nullptr;
};

// One output item call of a WRITE.
using OutItem = std::function<int32_t()>;
inline OutItem i1(int8_t v) {
  return [v] { return io_out_i1_f(v); };
}
inline OutItem i2(int16_t v) {
  return [v] { return io_out_i2_f(v); };
}
inline OutItem i4(int32_t v) {
  return [v] { return io_out_i4_f(v); };
}
inline OutItem l4(int32_t v) {
  return [v] { return io_out_l4_f(v); };
}
inline OutItem r4(float v) {
  return [v] { return io_out_r4_f(v); };
}
inline OutItem r8(double v) {
  return [v] { return io_out_r8_f(v); };
}
inline OutItem c8(float re, float im) {
  return [re, im] { return io_out_c8_f(re, im); };
}
inline OutItem text(std::string s) {
  return [s] { return io_out_chars_f(s.data(), static_cast<int32_t>(s.size())); };
}

// A formatted WRITE on the unit with its status asked for; answers the status.
inline int32_t formatted_write(int32_t unit, const std::string& format,
                               const std::vector<OutItem>& items, const char* advance = nullptr) {
  io_write_begin(unit, format.data(), static_cast<int32_t>(format.size()), advance,
                 advance != nullptr ? static_cast<int32_t>(std::strlen(advance)) : 0, 1);
  for (const OutItem& item : items) item();
  return io_write_end();
}

// Records with CR and LF shown, so that a mismatch reads per record.
inline std::string shown(const std::string& bytes) {
  std::string s;
  for (char c : bytes) {
    if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else {
      s += c;
    }
  }
  return s;
}

}  // namespace rtlib::test
