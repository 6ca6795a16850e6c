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

enum class FormatTokenClass : uint8_t { End, Number, Letter, Punctuation, Invalid };

struct FormatToken {
  FormatTokenClass kind = FormatTokenClass::End;
  char c = 0;            // the letter (upper case) or punctuation character
  int32_t value = 0;     // a number's value
  bool runtime = false;  // the number is "^", a run-time supplied value
};

// The state of the one compilation under way.
struct FormatCompilerState {
  const char* text = nullptr;
  int32_t pos = 0;    // next character of the text
  int32_t last = -1;  // index of its last character
  FormatToken token;  // the current token
  FormatProgram* program = nullptr;
  int32_t op = 0;               // opcode position of the instruction being compiled
  int32_t next = 0;             // next free byte of the program
  int32_t depth = 0;            // groups open inside the outermost parentheses
  int32_t group_op = 0;         // opcode of the last group opened at the first level
  bool has_descriptor = false;  // the reversion stretch holds a descriptor to walk
  int32_t runtime_count = 0;    // "^" characters seen
  int32_t overflow_op = -1;     // where a deferred 991 goes, or -1
  void reset() { *this = FormatCompilerState{}; }
};

extern FormatCompilerState format_compiler_state;

}  // namespace rtlib
