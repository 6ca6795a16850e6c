// A file unit for the statement benchmarks whose records collect in its buffer: a
// formatted sequential file on unit MEMORY_FILE_UNIT that no system call reaches, emptied
// before it fills.
#pragma once

#include <cstdint>
#include <string>

#include "rtlib/io/executor.h"
#include "rtlib/io/handles.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/services/startup.h"

namespace rtlib {

constexpr int32_t MEMORY_FILE_UNIT = 20;

// powtab's kind of values: squares and square roots.
constexpr float VALUES[6] = {1.0f, 16.0f, 25.0f, 1.4142135f, 2.2360680f, 6.0f};

class MemoryFile {
 public:
  MemoryFile() {
    handles_init();
    rtlib_initialise();
    unit_ = allocate_unit(BUFFER_SIZE);
    set_unit_name(unit_, "bench");
    unit_->kind = KIND_FORMATTED_SEQUENTIAL;
    unit_->xflags = X_LIST_CC;
    unit_->recl = BUFFER_SIZE;
    unit_->flags = UNIT_OUTPUT_MODE;
    unit_->handle = -1;
    unit_table.number[SLOT] = MEMORY_FILE_UNIT;
    unit_table.unit[SLOT] = unit_;
  }
  ~MemoryFile() {
    unit_table.unit[SLOT] = nullptr;
    unit_table.number[SLOT] = NO_UNIT_NUMBER;
    exec_state.unit = nullptr;
    free_unit(unit_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void empty_when_full() {
    if (unit_->pos > BUFFER_SIZE / 2) unit_->pos = 0;
  }
  std::string take() {
    std::string bytes(reinterpret_cast<const char*>(unit_->record),
                      static_cast<size_t>(unit_->pos));
    unit_->pos = 0;
    return bytes;
  }

 private:
  static constexpr int32_t SLOT = 1;
  static constexpr int32_t BUFFER_SIZE = 1 << 16;
  Unit* unit_ = nullptr;
};

}  // namespace rtlib
