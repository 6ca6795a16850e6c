// The format compiler (see format_compiler.h): a tokenizer over the format text and one
// pass that writes each descriptor's instruction as it is read. Called by the statement
// builder at the begin call of every formatted statement.
#include "rtlib/edit/format_compiler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rtlib/edit/input_conversion.h"
#include "rtlib/services/errors.h"

namespace rtlib {

FormatCompilerState format_compiler_state;

namespace {

FormatCompilerState& fc = format_compiler_state;
using Tok = FormatTokenClass;

constexpr int32_t MAX_NUMBER_DIGITS = 16;  // further digits of a number are not converted
constexpr int32_t SHORT_NUMBER_DIGITS = 9;
// Short formats fit the first block whatever their descriptors compile to.
constexpr int32_t MIN_CAPACITY = 64;
constexpr int32_t INSTRUCTION_MAX = 1 + 1 + 4 * 5;  // opcode, sub-kind, count, three numbers
constexpr int64_t CAPACITY_MAX = INT32_MAX / 2;     // a larger program is out of memory

// Answered by a descriptor when the outermost parenthesis has closed the program.
constexpr int32_t PROGRAM_DONE = -1;

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What each byte of a format text is to the tokenizer (letters in upper case).
enum CharClass : uint8_t {
  CHAR_INVALID = 0,
  CHAR_LETTER = 1,       // a letter with a meaning
  CHAR_PUNCTUATION = 2,  // punctuation with a meaning
  CHAR_TAKES_COUNT = 4,  // a count may stand before it
};

struct CharTable {
  uint8_t cls[256] = {};
  char upper[256] = {};              // letters in upper case, other bytes as they are
  FormatTokenClass token[256] = {};  // the token a character that starts one makes
  constexpr CharTable() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    for (const char* p = "ABDEFGHILNOPQRSTXZ"; *p != '\0'; ++p) {
      cls[static_cast<uint8_t>(*p)] = CHAR_LETTER;
    }
    for (const char* p = "(),.+-/:$\\'\""; *p != '\0'; ++p) {
      cls[static_cast<uint8_t>(*p)] = CHAR_PUNCTUATION;
    }
    for (const char* p = "XHPOALIDEFGZB(/"; *p != '\0'; ++p) {
      cls[static_cast<uint8_t>(*p)] |= CHAR_TAKES_COUNT;
    }
    for (int c = 0; c < 256; ++c) {
      const uint8_t k = cls[static_cast<uint8_t>(upper[c])];
      token[c] = (k & CHAR_LETTER)        ? FormatTokenClass::Letter
                 : (k & CHAR_PUNCTUATION) ? FormatTokenClass::Punctuation
                                          : FormatTokenClass::Invalid;
    }
  }
};
constexpr CharTable CHARS;

uint8_t char_class(char c) { return CHARS.cls[static_cast<uint8_t>(c)]; }

[[noreturn]] void out_of_memory() {
  std::free(fc.program);
  fc.program = nullptr;
  raise_error(92, StatementKind::NoStatement);
}

// Grows the block so that n more bytes fit at the next free byte.
void grow(int32_t n) {
  const int64_t wanted = std::max<int64_t>(int64_t{fc.program->capacity} * 2, fc.next + n);
  if (wanted > CAPACITY_MAX) out_of_memory();
  const auto capacity = static_cast<int32_t>(wanted);
  void* grown = std::realloc(fc.program, sizeof(FormatProgram) + static_cast<size_t>(capacity));
  if (grown == nullptr) out_of_memory();
  fc.program = static_cast<FormatProgram*>(grown);
  fc.program->capacity = capacity;
}

// Makes room for n more bytes at the next free byte.
inline void reserve(int32_t n) {
  if (fc.next + n > fc.program->capacity) grow(n);
}

uint8_t* code() { return fc.program->code(); }

// ---- Tokens ----

// A run of digits, blanks and tabs allowed between them; only the first 16 digits count.
// A value beyond 32 bits is recorded against the instruction being compiled.
void read_number(const char* p, const char* end) {
  const char* const start = p;
  int32_t value = 0;
  int32_t n = 0;
  for (; p < end; ++p) {
    const char c = *p;
    if (is_digit(c)) {
      if (n < SHORT_NUMBER_DIGITS) value = value * 10 + (c - '0');  // cannot overflow
      ++n;
    } else if (!is_blank(c)) {
      break;
    }
  }
  fc.pos = static_cast<int32_t>(p - fc.text);
  fc.token.kind = Tok::Number;
  fc.token.runtime = false;
  fc.token.value = value;
  if (n <= SHORT_NUMBER_DIGITS) return;
  // A longer number: its first 16 digits, converted by the integer parser.
  char digits[MAX_NUMBER_DIGITS + 1];
  int32_t k = 0;
  for (const char* q = start; q < p && k < MAX_NUMBER_DIGITS; ++q) {
    if (is_digit(*q)) digits[k++] = *q;
  }
  digits[k] = '\0';
  const IntegerParseResult r = parse_integer_text(digits);
  fc.token.value = r.value;
  if (r.status != IntegerParseStatus::Ok && fc.overflow_op < 0) fc.overflow_op = fc.op;
}

[[gnu::always_inline]] inline void next_token() {
  FormatToken& t = fc.token;
  const char* p = fc.text + fc.pos;
  const char* const end = fc.text + fc.last + 1;
  while (p < end && is_blank(*p)) ++p;
  if (p == end) {
    fc.pos = fc.last + 1;
    t.kind = Tok::End;
    t.c = 0;
    return;
  }
  const char c = *p;
  if (is_digit(c)) {
    read_number(p, end);
    return;
  }
  fc.pos = static_cast<int32_t>(p + 1 - fc.text);
  if (c == '^') {
    t.kind = Tok::Number;
    t.runtime = true;
    t.value = RUNTIME_VALUE_BASE - fc.runtime_count++;
    return;
  }
  const uint8_t index = static_cast<uint8_t>(c);
  t.c = CHARS.upper[index];
  t.kind = CHARS.token[index];
}

bool is_letter(char c) { return fc.token.kind == Tok::Letter && fc.token.c == c; }
bool is_punct(char c) { return fc.token.kind == Tok::Punctuation && fc.token.c == c; }
bool is_number() { return fc.token.kind == Tok::Number; }

// A count may stand only before these.
bool takes_count() {
  const bool letter_or_punctuation =
      fc.token.kind == Tok::Letter || fc.token.kind == Tok::Punctuation;
  return letter_or_punctuation && (char_class(fc.token.c) & CHAR_TAKES_COUNT);
}

// ---- Instructions ----

// The parameters of the descriptor being compiled.
struct Params {
  int32_t value[OP_MAX_PARAMS] = {0, 0, 0};
  int32_t count = 0;
  void add(int32_t v) { value[count++] = v; }
};

// Writes the current instruction: its opcode byte, then its body.
void write_instruction(uint8_t kind, uint8_t sub, bool counted, int32_t count, const Params& p) {
  fc.next = fc.op;
  reserve(INSTRUCTION_MAX);
  uint8_t* const start = code() + fc.next;
  uint8_t* out = start;
  *out++ = static_cast<uint8_t>(kind | (counted ? OP_COUNT : 0) | (p.count << OP_PARAM_SHIFT));
  if (kind == FMT_EXTENDED || kind == FMT_G_EXTENDED) *out++ = sub;
  if (counted) out += encode_number(count, out);
  for (int32_t i = 0; i < p.count; ++i) out += encode_number(p.value[i], out);
  fc.next += static_cast<int32_t>(out - start);
}

void write_tail_instruction(int32_t at, uint8_t kind, int32_t tail) {
  fc.next = at;
  reserve(3);
  code()[at] = kind;
  code()[at + 1] = static_cast<uint8_t>(tail & 0xFF);
  code()[at + 2] = static_cast<uint8_t>((tail >> 8) & 0xFF);
  fc.next = at + 3;
}

// Two runtime values are never compared: only a run-time check could do that.
bool exceeds(int32_t a, int32_t b) { return a > b && a >= NUMBER_BYTE_MIN && b >= NUMBER_BYTE_MIN; }

// A number must follow (w, d, m, e, n): takes it into p and moves on, or answers 980.
int32_t take_number(Params& p) {
  if (!is_number()) return FERR_NUMBER_REQUIRED;
  p.add(fc.token.value);
  next_token();
  return 0;
}

// ".d" after w: 987 without the point, 980 without d.
int32_t take_point_number(Params& p) {
  if (!is_punct('.')) return FERR_NO_POINT;
  next_token();
  return take_number(p);
}

// Optional ".m" after w; m missing is 980, m above w the given code.
int32_t take_minimum(Params& p, int32_t too_large) {
  if (!is_punct('.')) return 0;
  next_token();
  if (int32_t err = take_number(p)) return err;
  return exceeds(p.value[1], p.value[0]) ? too_large : 0;
}

// Literal characters taken raw after nH: they must end before the last character.
int32_t compile_hollerith(bool counted, int32_t count) {
  if (!counted || count < 0) return FERR_NUMBER_MISSING;  // also a run-time count
  const int32_t start = fc.pos;
  if (count > 0 && int64_t{start} + count > fc.last) return FERR_UNEXPECTED_END;
  write_instruction(FMT_LITERAL, 0, true, count, Params{});
  reserve(count);
  std::memcpy(code() + fc.next, fc.text + start, static_cast<size_t>(count));
  fc.next += count;
  fc.pos = start + count;
  fc.has_descriptor = true;
  next_token();
  return 0;
}

// Characters up to the matching quote; a doubled quote stands for one. The closing quote
// must come before the last character of the text.
int32_t compile_quoted(char quote) {
  int32_t close = -1;
  int32_t count = 0;
  for (int32_t i = fc.pos; i < fc.last; ++i) {
    if (fc.text[i] == quote) {
      if (fc.text[i + 1] != quote) {
        close = i;
        break;
      }
      ++i;  // a doubled quote
    }
    ++count;
  }
  if (close < 0) return FERR_UNEXPECTED_END;
  write_instruction(FMT_LITERAL, 0, true, count, Params{});
  reserve(count);
  for (int32_t i = fc.pos; i < close; ++i) {
    code()[fc.next++] = static_cast<uint8_t>(fc.text[i]);
    if (fc.text[i] == quote) ++i;
  }
  fc.pos = close + 1;
  next_token();
  return 0;
}

// +kP or -kP: a scale factor written with a sign.
int32_t compile_signed_scale() {
  const bool negative = fc.token.c == '-';
  next_token();
  if (!is_number() || fc.token.runtime) return FERR_NUMBER_REQUIRED;
  const int32_t k = negative ? -fc.token.value : fc.token.value;
  next_token();
  if (!is_letter('P')) return FERR_ZERO_OR_SIGN;
  write_instruction(FMT_SCALE, 0, true, k, Params{});
  next_token();
  return 0;
}

// E and G with their EN, ES, GN and GS forms and the exponent letters E and D.
int32_t compile_e_or_g(char letter, bool counted, int32_t count) {
  next_token();
  uint8_t kind = letter == 'E' ? FMT_E : FMT_G;
  uint8_t sub = 0;
  const bool extended = is_letter('N') || is_letter('S');
  if (extended) {
    sub = is_letter('N') ? SUB_EN : SUB_ES;
    kind = letter == 'E' ? FMT_EXTENDED : FMT_G_EXTENDED;
    next_token();
  }
  Params p;
  if (int32_t err = take_number(p)) return err;
  if (int32_t err = take_point_number(p)) return err;
  if (extended && exceeds(p.value[1], p.value[0])) return FERR_EN_D_EXCEEDS_W;
  if (is_letter('E') || (!extended && is_letter('D'))) {
    if (is_letter('D')) {
      sub = letter == 'E' ? SUB_E_LETTER_D : SUB_G_LETTER_D;
      kind = FMT_EXTENDED;
    }
    next_token();
    if (int32_t err = take_number(p)) return err;
    if (extended && p.value[2] == 0) return FERR_EN_ZERO_EXPONENT;
  }
  write_instruction(kind, sub, counted, count, p);
  return 0;
}

// O and B (binary), or BN and BZ.
int32_t compile_o_or_b(char letter, bool counted, int32_t count) {
  next_token();
  if (letter == 'B' && (is_letter('N') || is_letter('Z'))) {
    // A count here has no instruction to hold it.
    if (counted) return FERR_UNEXPECTED_NUMBER;
    write_instruction(is_letter('N') ? FMT_BN : FMT_BZ, 0, false, 0, Params{});
    next_token();
    return 0;
  }
  Params p;
  if (is_number()) {
    take_number(p);
    const int32_t too_large = letter == 'O' ? FERR_O_M_EXCEEDS_W : FERR_B_M_EXCEEDS_W;
    if (int32_t err = take_minimum(p, too_large)) return err;
  }
  write_instruction(FMT_EXTENDED, letter == 'O' ? SUB_O : SUB_B, counted, count, p);
  fc.has_descriptor = true;
  return 0;
}

int32_t compile_tab() {
  next_token();
  uint8_t kind = FMT_T;
  if (is_letter('L') || is_letter('R')) {
    kind = is_letter('L') ? FMT_TL : FMT_TR;
    next_token();
  }
  Params p;
  if (int32_t err = take_number(p)) return err;
  if (p.value[0] == 0) return FERR_ZERO_OR_SIGN;
  write_instruction(kind, 0, false, 0, p);
  return 0;
}

int32_t compile_letter(bool counted, int32_t count) {
  const char letter = fc.token.c;
  Params p;
  uint8_t kind = 0;
  switch (letter) {
    case 'X':
      p.add(counted ? count : 1);
      write_instruction(FMT_TR, 0, false, 0, p);
      fc.has_descriptor = true;
      next_token();
      return 0;
    case 'H': return compile_hollerith(counted, count);
    case 'P':
      if (!counted) return FERR_NUMBER_MISSING;
      write_instruction(FMT_SCALE, 0, true, count, p);
      fc.has_descriptor = true;
      next_token();
      return 0;
    case 'A':
      kind = FMT_A;
      next_token();
      if (is_number()) take_number(p);
      break;
    case 'L':
      kind = FMT_L;
      next_token();
      if (int32_t err = take_number(p)) return err;
      break;
    case 'I':
      kind = FMT_I;
      next_token();
      if (int32_t err = take_number(p)) return err;
      if (int32_t err = take_minimum(p, FERR_I_M_EXCEEDS_W)) return err;
      break;
    case 'D':
    case 'F':
      kind = letter == 'D' ? FMT_D : FMT_F;
      next_token();
      if (int32_t err = take_number(p)) return err;
      if (int32_t err = take_point_number(p)) return err;
      break;
    case 'E':
    case 'G': fc.has_descriptor = true; return compile_e_or_g(letter, counted, count);
    case 'Z':
      kind = FMT_Z;
      next_token();
      if (is_number()) {
        take_number(p);
        if (int32_t err = take_minimum(p, FERR_Z_M_EXCEEDS_W)) return err;
        if (p.count == 1) p.add(0);  // Zw is stored as w and 0
      }
      break;
    case 'O':
    case 'B': return compile_o_or_b(letter, counted, count);
    case 'Q':
      write_instruction(FMT_EXTENDED, SUB_Q, false, 0, p);
      fc.has_descriptor = true;
      next_token();
      return 0;
    case 'S':
      next_token();
      kind = is_letter('P') ? FMT_SP : FMT_SS;
      write_instruction(kind, 0, false, 0, p);
      if (is_letter('P') || is_letter('S')) next_token();
      return 0;
    case 'T': return compile_tab();
    default: return FERR_INVALID_CHARACTER;  // N, R
  }
  write_instruction(kind, 0, counted, count, p);  // A, L, I, D, F, Z
  fc.has_descriptor = true;
  return 0;
}

// The end instruction, with the distance back to the last first-level group or to the
// start of the program (0 when nothing there could be walked).
int32_t compile_end() {
  const int32_t distance = fc.has_descriptor ? fc.op + 1 - fc.group_op : 0;
  if (distance > REVERSION_MAX) return FERR_FORMAT;
  write_tail_instruction(fc.op, FMT_END, distance);
  return PROGRAM_DONE;
}

int32_t compile_punctuation(bool counted, int32_t count) {
  const char c = fc.token.c;
  switch (c) {
    case '\'':
    case '"': return compile_quoted(c);
    case '+':
    case '-': return compile_signed_scale();
    case '(':
      if (fc.depth >= FORMAT_MAX_DEPTH) return FERR_TOO_DEEP;
      if (++fc.depth == 1) {
        fc.group_op = fc.op;
        fc.has_descriptor = false;
      } else {
        fc.has_descriptor = true;
      }
      write_instruction(FMT_GROUP, 0, counted, count, Params{});
      break;
    case ')':
      if (fc.depth == 0) return compile_end();
      --fc.depth;
      write_instruction(FMT_GROUP_END, 0, false, 0, Params{});
      break;
    case '/':
      write_instruction(FMT_SLASH, 0, counted, count, Params{});
      fc.has_descriptor = true;
      break;
    case ':': write_instruction(FMT_COLON, 0, false, 0, Params{}); break;
    case '$':
    case '\\': write_instruction(FMT_DOLLAR, 0, false, 0, Params{}); break;
    default: return FERR_INVALID_CHARACTER;  // a comma or a point
  }
  next_token();
  return 0;
}

// Compiles the descriptor that starts at the current token.
int32_t compile_descriptor() {
  bool counted = false;
  int32_t count = 0;
  if (is_number()) {
    counted = true;
    count = fc.token.value;
    next_token();
    if (!takes_count()) return FERR_UNEXPECTED_NUMBER;
  }
  switch (fc.token.kind) {
    case Tok::Letter: return compile_letter(counted, count);
    case Tok::Punctuation: return compile_punctuation(counted, count);
    case Tok::End: return FERR_UNEXPECTED_END;
    default: return FERR_INVALID_CHARACTER;
  }
}

void compile_program() {
  next_token();
  if (!is_punct('(')) {
    write_tail_instruction(0, FMT_ERROR, FERR_NO_OPENING);
    return;
  }
  next_token();
  for (;;) {
    fc.op = fc.next;
    const int32_t result = compile_descriptor();
    if (result == PROGRAM_DONE) break;
    if (result != 0) {
      write_tail_instruction(fc.op, FMT_ERROR, result);
      break;
    }
    if (is_punct(',')) next_token();  // one comma between descriptors
  }
  // The number too large goes over its instruction, unless a later error took its place.
  if (fc.overflow_op >= 0 && fc.overflow_op != fc.op) {
    const int32_t end = fc.next;
    write_tail_instruction(fc.overflow_op, FMT_ERROR, FERR_NUMBER_TOO_LARGE);
    fc.next = end;
  }
}

}  // namespace

FormatProgram* compile_format(const char* text, int32_t length) {
  if (length < 0 || text == nullptr) length = 0;
  // Field by field: assigning a whole fresh record stalls on its own partial stores.
  fc.text = text;
  fc.pos = 0;
  fc.last = length - 1;
  fc.op = 0;
  fc.next = 0;
  fc.depth = 0;
  fc.group_op = 0;
  fc.has_descriptor = false;
  fc.runtime_count = 0;
  fc.overflow_op = -1;
  const auto capacity = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{length} + length / 50 + 3, MIN_CAPACITY, CAPACITY_MAX));
  fc.program = static_cast<FormatProgram*>(
      std::malloc(sizeof(FormatProgram) + static_cast<size_t>(capacity)));
  if (fc.program == nullptr) out_of_memory();
  fc.program->capacity = capacity;
  compile_program();
  fc.program->size = fc.next;
  FormatProgram* program = fc.program;
  fc.program = nullptr;
  return program;
}

void release_format(FormatProgram* program) { std::free(program); }

}  // namespace rtlib
