// The format compiler's core: the tokenizer and the one pass that writes each descriptor's
// instruction as it is read. It is a header, and constexpr, so that the same code serves
// two callers: compile_format (format_compiler.cpp), which compiles a format text at the
// begin call of a formatted statement into a heap block, and the typed C++ layer
// (rtlib.hpp), which compiles a literal format while the program compiles, into fixed
// storage, to reject a bad format before the program runs. Where the program goes is the
// Block parameter:
//
//   uint8_t* code()                 the first program byte
//   int32_t capacity() const        the bytes the block holds
//   void grow(int64_t needed)       makes it hold at least needed bytes, or does not return
//   static constexpr bool records_positions
//                                   whether the compilation keeps the text column of the
//                                   descriptor in error (compile-time checks only)
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "rtlib/edit/edit_descriptor.h"
#include "rtlib/edit/format_program.h"

namespace rtlib::format_compiler {

// The classes of token the tokenizer hands to the descriptor loop.
enum class Tok : uint8_t { End, Number, Letter, Punctuation, Invalid };

inline constexpr int32_t MAX_NUMBER_DIGITS = 16;  // further digits of a number are not converted
inline constexpr int32_t SHORT_NUMBER_DIGITS = 9;
inline constexpr int32_t INSTRUCTION_MAX = 1 + 1 + 4 * 5;  // opcode, sub-kind, count, three numbers

// The most bytes one character of text compiles to is 4 ("^Z^" is 12 bytes): a block of
// 4 * length + FIXED_SLACK bytes holds any program compiled from length characters.
inline constexpr int32_t BYTES_PER_CHARACTER_MAX = 4;
inline constexpr int32_t FIXED_SLACK = 64;

// Answered by a descriptor when the outermost parenthesis has closed the program.
inline constexpr int32_t PROGRAM_DONE = -1;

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
  char upper[256] = {};       // letters in upper case, other bytes as they are
  Tok token[256] = {};        // the token a character that starts one makes
  char token_char[256] = {};  // and its character: upper case, 0 for an invalid one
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
      token[c] = (k & CHAR_LETTER)        ? Tok::Letter
                 : (k & CHAR_PUNCTUATION) ? Tok::Punctuation
                                          : Tok::Invalid;
      token_char[c] = k != CHAR_INVALID ? upper[c] : '\0';
    }
  }
};
inline constexpr CharTable CHARS;

// The parameters of the descriptor being compiled.
struct Params {
  int32_t value[OP_MAX_PARAMS] = {0, 0, 0};
  int32_t count = 0;
  constexpr void add(int32_t v) { value[count++] = v; }
};

// Two runtime values are never compared: only a run-time check could do that.
constexpr bool exceeds(int32_t a, int32_t b) {
  return a > b && a >= NUMBER_BYTE_MIN && b >= NUMBER_BYTE_MIN;
}

// The value of a number of more than 9 digits between p and end (blanks among them):
// its first 16 digits, or 0 and overflow when they pass 32 bits.
struct LongNumber {
  int32_t value = 0;
  bool overflow = false;
};
[[gnu::noinline]] constexpr LongNumber read_long_number(const char* p, const char* end) {
  int64_t value = 0;
  int32_t k = 0;
  for (; p < end && k < MAX_NUMBER_DIGITS; ++p) {
    if (is_digit(*p)) {
      value = value * 10 + (*p - '0');
      ++k;
    }
  }
  if (value > INT32_MAX) return LongNumber{0, true};
  return LongNumber{static_cast<int32_t>(value), false};
}

// Where a compilation that records positions found what: pointers into the text.
struct Positions {
  const char* text = nullptr;        // the first character
  const char* token = nullptr;       // where the current token starts
  const char* descriptor = nullptr;  // where the descriptor being compiled starts
  const char* overflow = nullptr;    // where the number of the deferred 991 starts
  int32_t error = 0;
  int32_t error_column = 0;
};
struct NoPositions {};

// One compilation: the text with its cursor, the current token, and the program being
// written with the positions the descriptors need.
template <typename Block>
class Compilation {
 public:
  constexpr Compilation(const char* text, int32_t length, Block block)
      : cur_(text), end_(text + length), block_(block) {
    if constexpr (Block::records_positions) at_.text = text;
  }

  // Compiles the whole text; answers the program's size.
  constexpr int32_t run() {
    compile_program();
    return next_;
  }

  constexpr Block& block() { return block_; }

  // With Block::records_positions: the compile error code left in the program (0 when
  // none) and the 1-based column of the text where the descriptor in error starts.
  constexpr int32_t error() const { return at_.error; }
  constexpr int32_t error_column() const { return at_.error_column; }

 private:
  const char* cur_;              // the next character of the text
  const char* const end_;        // just after its last character
  Tok kind_ = Tok::End;          // the current token: its class,
  char c_ = 0;                   // its letter (upper case) or punctuation character, else 0,
  int32_t value_ = 0;            // a number's value,
  bool runtime_ = false;         // and whether the number is "^", a run-time supplied value
  Block block_;                  // the block being written
  int32_t op_ = 0;               // opcode position of the instruction being compiled
  int32_t next_ = 0;             // next free byte of the program
  int32_t depth_ = 0;            // groups open inside the outermost parentheses
  int32_t group_op_ = 0;         // opcode of the last group opened at the first level
  bool has_descriptor_ = false;  // the reversion stretch holds a descriptor to walk
  int32_t runtime_count_ = 0;    // "^" characters seen
  int32_t overflow_op_ = -1;     // where a deferred 991 goes, or -1
  // Kept with Block::records_positions only; empty, and never written, otherwise.
  [[no_unique_address]] std::conditional_t<Block::records_positions, Positions, NoPositions> at_;

  constexpr uint8_t* code() { return block_.code(); }

  // Makes room for n more bytes at the next free byte.
  constexpr void reserve(int32_t n) {
    if (next_ + int64_t{n} > block_.capacity()) block_.grow(next_ + int64_t{n});
  }

  // Records the error code and the column of the position kept in field at.
  constexpr void record_error(int32_t code, const char* Positions::*at) {
    if constexpr (Block::records_positions) {
      at_.error = code;
      at_.error_column = static_cast<int32_t>((at_.*at != nullptr ? at_.*at : cur_) - at_.text) + 1;
    }
  }

  // ---- Tokens ----

  // A run of digits from p, blanks and tabs allowed between them; only the first 16
  // digits count. A value beyond 32 bits is recorded against the instruction being
  // compiled.
  constexpr void read_number(const char* p) {
    const char* const start = p;
    int32_t value = 0;
    int32_t n = 0;
    for (; p < end_; ++p) {
      const char c = *p;
      if (is_digit(c)) {
        if (n < SHORT_NUMBER_DIGITS) value = value * 10 + (c - '0');  // cannot overflow
        ++n;
      } else if (!is_blank(c)) {
        break;
      }
    }
    cur_ = p;
    kind_ = Tok::Number;
    c_ = 0;
    runtime_ = false;
    value_ = value;
    if (n > SHORT_NUMBER_DIGITS) {
      const LongNumber r = read_long_number(start, p);
      value_ = r.value;
      if (r.overflow && overflow_op_ < 0) {
        overflow_op_ = op_;
        if constexpr (Block::records_positions) at_.overflow = at_.token;
      }
    }
  }

  constexpr void next_token() {
    const char* p = cur_;
    while (p < end_ && is_blank(*p)) ++p;
    if constexpr (Block::records_positions) at_.token = p;
    if (p == end_) {
      cur_ = end_;
      kind_ = Tok::End;
      c_ = 0;
      return;
    }
    const char c = *p;
    if (is_digit(c)) {
      read_number(p);
      return;
    }
    cur_ = p + 1;
    if (c == '^') {
      kind_ = Tok::Number;
      c_ = 0;
      runtime_ = true;
      value_ = RUNTIME_VALUE_BASE - runtime_count_++;
      return;
    }
    const auto index = static_cast<uint8_t>(c);
    c_ = CHARS.token_char[index];
    kind_ = CHARS.token[index];
  }

  // The current token is the letter or punctuation character c. Letters and punctuation
  // have no character in common, and no other token has one.
  constexpr bool is(char c) const { return c_ == c; }
  constexpr bool is_number() const { return kind_ == Tok::Number; }

  // A count may stand only before these.
  constexpr bool takes_count() const {
    return CHARS.cls[static_cast<uint8_t>(c_)] & CHAR_TAKES_COUNT;
  }

  // ---- Instructions ----

  // Writes the current instruction: its opcode byte, then its body.
  constexpr void write_instruction(uint8_t kind, uint8_t sub, bool counted, int32_t count,
                                   const Params& p) {
    next_ = op_;
    reserve(INSTRUCTION_MAX);
    uint8_t* const start = code() + next_;
    uint8_t* out = start;
    *out++ = static_cast<uint8_t>(kind | (counted ? OP_COUNT : 0) | (p.count << OP_PARAM_SHIFT));
    if (kind == FMT_EXTENDED || kind == FMT_G_EXTENDED) *out++ = sub;
    if (counted) out += encode_number(count, out);
    for (int32_t i = 0; i < p.count; ++i) out += encode_number(p.value[i], out);
    next_ += static_cast<int32_t>(out - start);
  }

  constexpr void write_tail_instruction(int32_t at, uint8_t kind, int32_t tail) {
    next_ = at;
    reserve(3);
    uint8_t* const out = code() + at;
    out[0] = kind;
    out[1] = static_cast<uint8_t>(tail & 0xFF);
    out[2] = static_cast<uint8_t>((tail >> 8) & 0xFF);
    next_ = at + 3;
  }

  // A number must follow (w, d, m, e, n): takes it into p and moves on, or answers 980.
  constexpr int32_t take_number(Params& p) {
    if (!is_number()) return FERR_NUMBER_REQUIRED;
    p.add(value_);
    next_token();
    return 0;
  }

  // ".d" after w: 987 without the point, 980 without d.
  constexpr int32_t take_point_number(Params& p) {
    if (!is('.')) return FERR_NO_POINT;
    next_token();
    return take_number(p);
  }

  // Optional ".m" after w; m missing is 980, m above w the given code.
  constexpr int32_t take_minimum(Params& p, int32_t too_large) {
    if (!is('.')) return 0;
    next_token();
    if (int32_t err = take_number(p)) return err;
    return exceeds(p.value[1], p.value[0]) ? too_large : 0;
  }

  // Literal characters taken raw after nH: they must end before the last character.
  constexpr int32_t compile_hollerith(bool counted, int32_t count) {
    if (!counted || count < 0) return FERR_NUMBER_MISSING;  // also a run-time count
    const char* const start = cur_;
    if (count > 0 && count > (end_ - 1) - start) return FERR_UNEXPECTED_END;
    write_instruction(FMT_LITERAL, 0, true, count, Params{});
    reserve(count);
    if (std::is_constant_evaluated()) {
      for (int32_t i = 0; i < count; ++i) code()[next_ + i] = static_cast<uint8_t>(start[i]);
    } else {
      std::memcpy(code() + next_, start, static_cast<size_t>(count));
    }
    next_ += count;
    cur_ = start + count;
    has_descriptor_ = true;
    next_token();
    return 0;
  }

  // Characters up to the matching quote; a doubled quote stands for one. The closing
  // quote must come before the last character of the text.
  constexpr int32_t compile_quoted(char quote) {
    const char* const last = end_ - 1;
    const char* close = nullptr;
    int32_t count = 0;
    for (const char* q = cur_; q < last; ++q) {
      if (*q == quote) {
        if (q[1] != quote) {
          close = q;
          break;
        }
        ++q;  // a doubled quote
      }
      ++count;
    }
    if (close == nullptr) return FERR_UNEXPECTED_END;
    write_instruction(FMT_LITERAL, 0, true, count, Params{});
    reserve(count);
    uint8_t* out = code() + next_;
    for (const char* q = cur_; q < close; ++q) {
      *out++ = static_cast<uint8_t>(*q);
      if (*q == quote) ++q;
    }
    next_ += count;
    cur_ = close + 1;
    next_token();
    return 0;
  }

  // +kP or -kP: a scale factor written with a sign.
  constexpr int32_t compile_signed_scale() {
    const bool negative = c_ == '-';
    next_token();
    if (!is_number() || runtime_) return FERR_NUMBER_REQUIRED;
    const int32_t k = negative ? -value_ : value_;
    next_token();
    if (!is('P')) return FERR_ZERO_OR_SIGN;
    write_instruction(FMT_SCALE, 0, true, k, Params{});
    next_token();
    return 0;
  }

  // E and G with their EN, ES, GN and GS forms and the exponent letters E and D.
  constexpr int32_t compile_e_or_g(char letter, bool counted, int32_t count) {
    next_token();
    uint8_t kind = letter == 'E' ? FMT_E : FMT_G;
    uint8_t sub = 0;
    const bool extended = is('N') || is('S');
    if (extended) {
      sub = is('N') ? SUB_EN : SUB_ES;
      kind = letter == 'E' ? FMT_EXTENDED : FMT_G_EXTENDED;
      next_token();
    }
    Params p;
    if (int32_t err = take_number(p)) return err;
    if (int32_t err = take_point_number(p)) return err;
    if (extended && exceeds(p.value[1], p.value[0])) return FERR_EN_D_EXCEEDS_W;
    if (is('E') || (!extended && is('D'))) {
      if (is('D')) {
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
  constexpr int32_t compile_o_or_b(char letter, bool counted, int32_t count) {
    next_token();
    if (letter == 'B' && (is('N') || is('Z'))) {
      // A count here has no instruction to hold it.
      if (counted) return FERR_UNEXPECTED_NUMBER;
      write_instruction(is('N') ? FMT_BN : FMT_BZ, 0, false, 0, Params{});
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
    has_descriptor_ = true;
    return 0;
  }

  constexpr int32_t compile_tab() {
    next_token();
    uint8_t kind = FMT_T;
    if (is('L') || is('R')) {
      kind = is('L') ? FMT_TL : FMT_TR;
      next_token();
    }
    Params p;
    if (int32_t err = take_number(p)) return err;
    if (p.value[0] == 0) return FERR_ZERO_OR_SIGN;
    write_instruction(kind, 0, false, 0, p);
    return 0;
  }

  constexpr int32_t compile_letter(bool counted, int32_t count) {
    const char letter = c_;
    Params p;
    uint8_t kind = 0;
    switch (letter) {
      case 'X':
        p.add(counted ? count : 1);
        write_instruction(FMT_TR, 0, false, 0, p);
        has_descriptor_ = true;
        next_token();
        return 0;
      case 'H': return compile_hollerith(counted, count);
      case 'P':
        if (!counted) return FERR_NUMBER_MISSING;
        write_instruction(FMT_SCALE, 0, true, count, p);
        has_descriptor_ = true;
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
      case 'G': has_descriptor_ = true; return compile_e_or_g(letter, counted, count);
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
        has_descriptor_ = true;
        next_token();
        return 0;
      case 'S':
        next_token();
        kind = is('P') ? FMT_SP : FMT_SS;
        write_instruction(kind, 0, false, 0, p);
        if (is('P') || is('S')) next_token();
        return 0;
      case 'T': return compile_tab();
      default: return FERR_INVALID_CHARACTER;  // N, R
    }
    write_instruction(kind, 0, counted, count, p);  // A, L, I, D, F, Z
    has_descriptor_ = true;
    return 0;
  }

  // The end instruction, with the distance back to the last first-level group or to the
  // start of the program (0 when nothing there could be walked).
  constexpr int32_t compile_end() {
    const int32_t distance = has_descriptor_ ? op_ + 1 - group_op_ : 0;
    if (distance > REVERSION_MAX) {  // too far back for its two bytes: marked in the opcode
      write_tail_instruction(op_, static_cast<uint8_t>(FMT_END | END_FAR_REVERSION), 0);
      return PROGRAM_DONE;
    }
    write_tail_instruction(op_, FMT_END, distance);
    return PROGRAM_DONE;
  }

  constexpr int32_t compile_punctuation(bool counted, int32_t count) {
    const char c = c_;
    switch (c) {
      case '\'':
      case '"': return compile_quoted(c);
      case '+':
      case '-': return compile_signed_scale();
      case '(':
        if (depth_ >= FORMAT_MAX_DEPTH) return FERR_TOO_DEEP;
        if (++depth_ == 1) {
          group_op_ = op_;
          has_descriptor_ = false;
        } else {
          has_descriptor_ = true;
        }
        write_instruction(FMT_GROUP, 0, counted, count, Params{});
        break;
      case ')':
        if (depth_ == 0) return compile_end();
        --depth_;
        write_instruction(FMT_GROUP_END, 0, false, 0, Params{});
        break;
      case '/':
        write_instruction(FMT_SLASH, 0, counted, count, Params{});
        has_descriptor_ = true;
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
  constexpr int32_t compile_descriptor() {
    bool counted = false;
    int32_t count = 0;
    if (is_number()) {
      counted = true;
      count = value_;
      next_token();
      if (!takes_count()) return FERR_UNEXPECTED_NUMBER;
    }
    switch (kind_) {
      case Tok::Letter: return compile_letter(counted, count);
      case Tok::Punctuation: return compile_punctuation(counted, count);
      case Tok::End: return FERR_UNEXPECTED_END;
      default: return FERR_INVALID_CHARACTER;
    }
  }

  constexpr void compile_program() {
    next_token();
    if (!is('(')) {
      write_tail_instruction(0, FMT_ERROR, FERR_NO_OPENING);
      record_error(FERR_NO_OPENING, &Positions::token);
      return;
    }
    next_token();
    for (;;) {
      op_ = next_;
      if constexpr (Block::records_positions) at_.descriptor = at_.token;
      const int32_t result = compile_descriptor();
      if (result == PROGRAM_DONE) break;
      if (result != 0) {
        write_tail_instruction(op_, FMT_ERROR, result);
        record_error(result, &Positions::descriptor);
        break;
      }
      if (is(',')) next_token();  // one comma between descriptors
    }
    // The number too large goes over its instruction, unless a later error took its place.
    if (overflow_op_ >= 0 && overflow_op_ != op_) {
      const int32_t end = next_;
      write_tail_instruction(overflow_op_, FMT_ERROR, FERR_NUMBER_TOO_LARGE);
      record_error(FERR_NUMBER_TOO_LARGE, &Positions::overflow);
      next_ = end;
    }
  }
};

// A block of fixed size that the caller owns: a local array in constant evaluation.
struct FixedBlock {
  uint8_t* bytes;
  int32_t size;
  static constexpr bool records_positions = true;
  constexpr uint8_t* code() { return bytes; }
  constexpr int32_t capacity() const { return size; }
  // The block holds fixed_block_size(length) bytes, which no program passes: a program
  // that did would stop the constant evaluation here (abort is not constexpr).
  constexpr void grow(int64_t needed) {
    if (needed > size) std::abort();
  }
};

// The bytes a FixedBlock needs for a text of length characters.
constexpr int32_t fixed_block_size(int32_t length) {
  return BYTES_PER_CHARACTER_MAX * length + FIXED_SLACK;
}

// What compile_fixed answers: the program's size, and its compile error with the column
// of the descriptor in error (0 and 0 for a program without one).
struct FixedResult {
  int32_t size = 0;
  int32_t error = 0;
  int32_t column = 0;
};

// Compiles length characters at text into out (fixed_block_size(length) bytes), as
// compile_format would; usable in constant evaluation.
constexpr FixedResult compile_fixed(const char* text, int32_t length, uint8_t* out) {
  if (length < 0 || text == nullptr) length = 0;
  Compilation<FixedBlock> compilation(text, length, FixedBlock{out, fixed_block_size(length)});
  FixedResult r;
  r.size = compilation.run();
  r.error = compilation.error();
  r.column = compilation.error_column();
  return r;
}

}  // namespace rtlib::format_compiler
