// The format compiler (see format_compiler.h): its tokenizer and descriptor pass live in
// format_compiler_core.h, shared with the compile-time check of the typed layer; here is
// the run-time side, the heap block and the spare kept between compilations. Called by
// the statement builder at the begin call of every formatted statement, so it is on the
// path of every formatted READ and WRITE: the compilation under way is one object on the
// stack whose steps are all inlined into compile_format, so that no step reloads the
// cursor, the token or the program position from a global record.
#include "rtlib/edit/format_compiler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rtlib/edit/format_compiler_core.h"
#include "rtlib/services/errors.h"

namespace rtlib {

FormatCompilerState format_compiler_state;

namespace {

constexpr int32_t MIN_CAPACITY = 64;             // short formats fit the first block
constexpr int32_t SPARE_CAPACITY_MAX = 4096;     // a larger block is not kept
constexpr int64_t CAPACITY_MAX = INT32_MAX / 2;  // a larger program is out of memory

[[noreturn]] void out_of_memory(FormatProgram* program) {
  std::free(program);
  raise_error(92, StatementKind::NoStatement);
}

// Grows the block so that it holds at least needed bytes; answers the block, moved.
// Outside the Compilation, which is then never passed to a call that is not inlined.
[[gnu::noinline]] FormatProgram* grow(FormatProgram* program, int64_t needed) {
  const int64_t wanted = std::max<int64_t>(int64_t{program->capacity} * 2, needed);
  if (wanted > CAPACITY_MAX) out_of_memory(program);
  const auto capacity = static_cast<int32_t>(wanted);
  void* grown = std::realloc(program, sizeof(FormatProgram) + static_cast<size_t>(capacity));
  if (grown == nullptr) out_of_memory(program);
  program = static_cast<FormatProgram*>(grown);
  program->capacity = capacity;
  return program;
}

// The compilation's block: a FormatProgram on the heap, grown as the program needs.
struct HeapBlock {
  FormatProgram* program;
  static constexpr bool records_positions = false;
  uint8_t* code() { return program->code(); }
  int32_t capacity() const { return program->capacity; }
  void grow(int64_t needed) { program = rtlib::grow(program, needed); }
};

}  // namespace

// Flattened: every step of the compilation is inlined here, so that the Compilation is a
// local object of this one function.
[[gnu::flatten]] FormatProgram* compile_format(const char* text, int32_t length) {
  if (length < 0 || text == nullptr) length = 0;
  FormatCompilerState& fc = format_compiler_state;
  const auto capacity = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{length} + length / 50 + 3, MIN_CAPACITY, CAPACITY_MAX));
  FormatProgram* program = fc.spare;  // keeps its own capacity
  fc.spare = nullptr;
  if (program == nullptr || program->capacity < capacity) {
    std::free(program);
    program = static_cast<FormatProgram*>(
        std::malloc(sizeof(FormatProgram) + static_cast<size_t>(capacity)));
    if (program == nullptr) raise_error(92, StatementKind::NoStatement);
    program->capacity = capacity;
  }
  format_compiler::Compilation<HeapBlock> compilation(text, length, HeapBlock{program});
  const int32_t size = compilation.run();
  program = compilation.block().program;
  program->size = size;
  return program;
}

void release_format(FormatProgram* program) {
  if (program == nullptr) return;
  FormatCompilerState& fc = format_compiler_state;
  if (fc.spare == nullptr && program->capacity <= SPARE_CAPACITY_MAX) {
    fc.spare = program;
  } else {
    std::free(program);
  }
}

void FormatCompilerState::reset() {
  std::free(spare);
  *this = FormatCompilerState{};
}

}  // namespace rtlib
