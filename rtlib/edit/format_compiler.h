// The format compiler: each time a formatted statement begins, the statement builder hands
// it the format text, and it translates the text into a FormatProgram (format_program.h)
// that the format walker then walks item by item.
//
// The compiler reports no syntax error itself. Where it cannot go on, it ends the program
// with an error instruction holding the compile error code, and the walk raises the
// matching run-time error only when it reaches that instruction, after every item that
// the valid part of the format could serve. A number too large for 32 bits is the one
// deferred error: its instruction is written over the descriptor it belongs to and the
// compilation goes on behind it.
#pragma once

#include <cstdint>

#include "rtlib/edit/format_program.h"

namespace rtlib {

// Compiles length characters at text into a new program (release it with
// release_format). The block grows as the instructions need it, whatever the text;
// when it cannot be had, run-time error 92 is raised.
FormatProgram* compile_format(const char* text, int32_t length);
void release_format(FormatProgram* program);

// What the compiler keeps from one compilation to the next. The state of the compilation
// under way (the text position and its end, the current token, the positions of the
// current instruction and of the next free byte, the nesting depth, the last first-level
// group and its has-descriptor flag, the "^" count, the deferred 991) lives on the stack of
// compile_format: it is not needed once the program is written.
struct FormatCompilerState {
  // The block of the last program released, kept for the next compilation, so that a
  // formatted statement allocates nothing.
  FormatProgram* spare = nullptr;
  void reset();
};

extern FormatCompilerState format_compiler_state;

}  // namespace rtlib
