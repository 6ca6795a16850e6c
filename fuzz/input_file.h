// The memory unit of a fuzz target on real handles. Input: the bytes go into an anonymous
// file that the unit reads through the handle layer, so that its records are refilled, a
// last line without its line end is still a record and the end of file comes as from a
// disk file. Output: what does not fit the buffer meets a full disk.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "memory_unit.h"
#include "rtlib/io/handles.h"
#include "test_support.h"

namespace rtlib::fuzz {

// Starts the library and its handle table afresh (the previous input file is closed).
inline void start_library_with_handles() {
  test::start_library();
  check(handles_init(), "the handle table starts");
}

// Connects the memory unit, as an input unit at the start of its file, to the bytes.
inline void serve_input(test::MemoryUnit& memory, const std::string& bytes) {
  const int fd = memfd_create("input", 0);
  check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            lseek(fd, 0, SEEK_SET) == 0,
        "the input file is written");
  Unit* u = memory.unit();
  u->handle = handle_enter(fd);
  check(u->handle >= 3, "the input file has a handle");
  u->pos = 0;
  u->last = -1;
  u->flags = 0;
}

// Output beyond the memory unit's buffer goes to a device that is always full: the WRITE
// then ends with the disk-full error, so that a format asking for endless records or
// fields ends once the buffer is full.
inline void bound_output(test::MemoryUnit& memory) {
  const int fd = open("/dev/full", O_WRONLY);
  check(fd >= 0, "the full device opens");
  memory.unit()->handle = handle_enter(fd);
  check(memory.unit()->handle >= 3, "the full device has a handle");
}

}  // namespace rtlib::fuzz
