// The FormatProgram: the byte code of one compiled format text. The format compiler writes
// it, the format walker reads it, and dump_format_program() prints it for tests and
// debugging. Every encoding lives here, so nobody re-derives a byte by hand.
//
//   instruction  opcode [sub-kind] [count] [w [d [e]]] [characters]
//   opcode       bits 0-4 the kind, 0x20 a count follows, bits 6-7 the number of
//                parameters that follow (0 to 3, 0x40 each)
//   sub-kind     one byte, kinds 15 (extended) and 17 (GN, GS) only
//   count        repeat count of a data edit descriptor, group or "/"; the number of
//                characters of a literal (which follow the parameters); k of kP
//   number       -120..120 as one signed byte, else 127 and a 4-byte little-endian int;
//                values below -120 stand for run-time supplied values ("^": -121 - k is
//                the k-th one)
//   end          0x1E and a 2-byte little-endian reversion distance: from the opcode of
//                the last group opened at the first level (or the program start) to the
//                byte after the end opcode; 0 when no reversion is possible. A distance
//                beyond 65535 is written as 0x3E (the count bit set) and 0: the format
//                runs, and only an item that needs the reversion fails (error 94)
//   error        0x1F and a 2-byte little-endian compile error code
//
// "(' ',3I4)" compiles to 22 01 20 | 68 03 04 | 1E 07 00.
#pragma once

#include <cstdint>
#include <string>

#include "rtlib/edit/edit_descriptor.h"

namespace rtlib {

// Instruction kinds. The data edit descriptors share their numbers with the descriptor
// codes that the editors see.
enum FormatKind : uint8_t {
  FMT_LITERAL = 2,      // 'text', "text", nHtext
  FMT_SCALE = 3,        // kP
  FMT_A = 6,            // A, Aw
  FMT_L = 7,            // Lw
  FMT_I = 8,            // Iw, Iw.m
  FMT_D = 9,            // Dw.d
  FMT_E = 10,           // Ew.d, Ew.dEe
  FMT_F = 11,           // Fw.d
  FMT_G = 12,           // Gw.d, Gw.dEe
  FMT_Z = 13,           // Z, Zw (m = 0), Zw.m
  FMT_GROUP = 14,       // ( opening a group
  FMT_EXTENDED = 15,    // by sub-kind: ES, EN, B, O, Q, E and G with exponent letter D
  FMT_G_EXTENDED = 17,  // GN, GS (sub-kind 2 or 1): no item can be served by them
  FMT_SLASH = 18,       // /
  FMT_COLON = 19,       // :
  FMT_SP = 21,          // SP
  FMT_SS = 22,          // SS, S
  FMT_BN = 23,          // BN
  FMT_BZ = 24,          // BZ
  FMT_DOLLAR = 25,      // $ or backslash
  FMT_GROUP_END = 26,   // ) closing an inner group
  FMT_T = 27,           // Tn
  FMT_TL = 28,          // TLn
  FMT_TR = 29,          // TRn, nX, X
  FMT_END = 30,         // the outermost )
  FMT_ERROR = 31,       // a compile error
};

static_assert(int{FMT_I} == DESC_I && int{FMT_D} == DESC_D && int{FMT_E} == DESC_E &&
              int{FMT_F} == DESC_F && int{FMT_G} == DESC_G && int{FMT_Z} == DESC_Z &&
              int{FMT_EXTENDED} == DESC_EXTENDED && int{FMT_DOLLAR} == DESC_DOLLAR);

// Z, B or O: the radix forms, which serve an item of any type.
constexpr bool is_radix_descriptor(uint8_t desc, uint8_t sub) {
  return desc == FMT_Z || (desc == FMT_EXTENDED && (sub == SUB_B || sub == SUB_O));
}

// D, E, F, G and the extended real forms ES, EN and E with exponent letter D (a G with
// exponent letter D has the code of G): the descriptors that serve a real or complex item.
constexpr bool is_real_descriptor(uint8_t desc, uint8_t sub) {
  if (desc == FMT_EXTENDED) return sub == SUB_ES || sub == SUB_EN || sub == SUB_E_LETTER_D;
  return desc == FMT_D || desc == FMT_E || desc == FMT_F || desc == FMT_G;
}

inline constexpr uint8_t OP_KIND_MASK = 0x1F;
inline constexpr uint8_t OP_COUNT = 0x20;
inline constexpr uint8_t OP_PARAM_SHIFT = 6;
inline constexpr int32_t OP_MAX_PARAMS = 3;

inline constexpr int32_t NUMBER_BYTE_MIN = -120;
inline constexpr int32_t NUMBER_BYTE_MAX = 120;
inline constexpr uint8_t NUMBER_WIDE = 127;          // a 4-byte number follows
inline constexpr int32_t RUNTIME_VALUE_BASE = -121;  // "^" number k is -121 - k

// The sub-kind the walker records for instructions without one.
inline constexpr uint8_t NO_SUB_KIND = 255;

// Groups nest at most this deep inside the outermost parentheses.
inline constexpr int32_t FORMAT_MAX_DEPTH = 16;
inline constexpr int32_t REVERSION_MAX = 65535;
// The end opcode with this bit: the reversion target lies beyond REVERSION_MAX bytes.
inline constexpr uint8_t END_FAR_REVERSION = OP_COUNT;

// Compile error codes, held by the error instruction.
enum FormatError : uint16_t {
  FERR_FORMAT = 970,             // not produced (a reversion beyond 65535 bytes: see above)
  FERR_EN_D_EXCEEDS_W = 971,     // EN or ES with d > w
  FERR_EN_ZERO_EXPONENT = 972,   // EN or ES with an exponent width of 0
  FERR_NUMBER_REQUIRED = 980,    // w, d, m, e, n, or a number after a sign
  FERR_NO_OPENING = 981,         // the text does not begin with (
  FERR_ZERO_OR_SIGN = 982,       // T, TL or TR with 0; a signed number not followed by P
  FERR_UNEXPECTED_NUMBER = 983,  // a number before something that takes none
  FERR_NUMBER_MISSING = 984,     // H or P without a number
  FERR_TOO_DEEP = 986,           // groups nested more than 16 deep
  FERR_NO_POINT = 987,           // D, E, F, G, EN or ES without .d
  FERR_UNEXPECTED_END = 988,     // text ends before the outermost ), in a literal or H field
  FERR_INVALID_CHARACTER = 989,  // unexpected or invalid character
  FERR_I_M_EXCEEDS_W = 990,      // I with m > w
  FERR_NUMBER_TOO_LARGE = 991,   // a number that does not fit in 32 bits
  FERR_FORMAT_LIMIT = 992,       // not produced
  FERR_O_M_EXCEEDS_W = 996,
  FERR_B_M_EXCEEDS_W = 997,
  FERR_Z_M_EXCEEDS_W = 998,
};

// The run-time error that the walk raises when it reaches a compile error code.
constexpr int32_t format_runtime_error(int32_t compile_code) {
  if (compile_code >= 970 && compile_code <= 972) return compile_code - 876;  // 94 to 96
  if (compile_code >= 980 && compile_code <= 992) return compile_code - 883;  // 97 to 109
  if (compile_code >= 996 && compile_code <= 998) return 107;
  return 94;
}

// One compiled format: a header and the program bytes right after it, in one heap block.
struct FormatProgram {
  int32_t size;      // bytes of the program
  int32_t capacity;  // bytes the block holds after the header

  uint8_t* code() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* code() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// One decoded instruction.
struct FormatInstruction {
  uint8_t kind = 0;
  uint8_t sub = NO_SUB_KIND;
  bool has_count = false;
  int32_t count = 0;
  int32_t param_count = 0;
  int32_t params[OP_MAX_PARAMS] = {0, 0, 0};
  uint16_t tail = 0;              // end: the reversion distance; error: the compile code
  bool far_reversion = false;     // end: the reversion target is too far to be encoded
  const uint8_t* text = nullptr;  // a literal's count characters
};

// Writes a number in the program encoding at out; answers the bytes written (1 or 5).
constexpr int32_t encode_number(int32_t value, uint8_t* out) {
  if (value >= NUMBER_BYTE_MIN && value <= NUMBER_BYTE_MAX) {
    out[0] = static_cast<uint8_t>(static_cast<int8_t>(value));
    return 1;
  }
  out[0] = NUMBER_WIDE;
  const auto u = static_cast<uint32_t>(value);
  for (int32_t i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(u >> (8 * i));
  return 5;
}

// Reads a number in the program encoding at p and moves p past it.
constexpr int32_t decode_number(const uint8_t*& p) {
  const auto b = static_cast<int8_t>(*p++);
  if (static_cast<uint8_t>(b) != NUMBER_WIDE) return b;
  uint32_t u = 0;
  for (int32_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  p += 4;
  return static_cast<int32_t>(u);
}

// Decodes the instruction at p; answers the position of the instruction after it.
constexpr const uint8_t* decode_instruction(const uint8_t* p, FormatInstruction& ins) {
  const uint8_t op = *p++;
  ins.kind = op & OP_KIND_MASK;
  ins.sub = NO_SUB_KIND;
  ins.has_count = false;
  ins.count = 0;
  ins.param_count = 0;
  ins.far_reversion = false;
  if (ins.kind == FMT_END || ins.kind == FMT_ERROR) {
    ins.far_reversion = ins.kind == FMT_END && (op & END_FAR_REVERSION) != 0;
    ins.tail = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return p + 2;
  }
  if (ins.kind == FMT_EXTENDED || ins.kind == FMT_G_EXTENDED) ins.sub = *p++;
  if (op & OP_COUNT) {
    ins.has_count = true;
    ins.count = decode_number(p);
  }
  ins.param_count = op >> OP_PARAM_SHIFT;
  for (int32_t i = 0; i < ins.param_count; ++i) ins.params[i] = decode_number(p);
  if (ins.kind == FMT_LITERAL) {
    ins.text = p;
    p += ins.count > 0 ? ins.count : 0;
  }
  return p;
}

// A readable listing, one token per instruction, separated by blanks:
// "' ' 6F6.2 end(8)", "I5 error(983)", "2( I2 1X ) '|' end(11)". Run-time values show as
// ^k. Stops after the end or error instruction.
std::string dump_format_program(const FormatProgram* program);

}  // namespace rtlib
