// A readable listing of a FormatProgram, for tests and debugging.
#include "rtlib/edit/format_program.h"

namespace rtlib {

namespace {

// Appends a number as written, ^k for a run-time value (pieces appended one by one:
// temporaries joined with + make Release builds warn).
void add_number(std::string& out, int32_t v) {
  // A value below -120 names a run-time value, and RUNTIME_VALUE_BASE - v gives its index k: -121
  // prints ^0 and -123 prints ^2.
  if (v < NUMBER_BYTE_MIN) {
    out += '^';
    v = RUNTIME_VALUE_BASE - v;
  }
  out += std::to_string(v);
}

// A count is printed only when the opcode's count bit brought one, so an I4 without a repeat
// prints no leading number.
void add_count(std::string& out, const FormatInstruction& ins) {
  if (ins.has_count) add_number(out, ins.count);
}

void add_first_parameter(std::string& out, const FormatInstruction& ins) {
  if (ins.param_count > 0) add_number(out, ins.params[0]);
}

// The letters a data edit descriptor is written with.
const char* descriptor_letters(const FormatInstruction& ins) {
  switch (ins.kind) {
    case FMT_A: return "A";
    case FMT_L: return "L";
    case FMT_I: return "I";
    case FMT_D: return "D";
    case FMT_E: return "E";
    case FMT_F: return "F";
    case FMT_G: return "G";
    case FMT_Z: return "Z";
    // Sub-kind SUB_EN prints GN, and every other sub-kind prints GS.
    case FMT_G_EXTENDED: return ins.sub == SUB_EN ? "GN" : "GS";
    case FMT_EXTENDED:
      switch (ins.sub) {
        case SUB_ES: return "ES";
        case SUB_EN: return "EN";
        case SUB_B: return "B";
        case SUB_O: return "O";
        case SUB_Q: return "Q";
        // E and G with exponent letter D print their plain letter here, and add_parameters writes
        // the D before the exponent width.
        case SUB_E_LETTER_D: return "E";
        case SUB_G_LETTER_D: return "G";
        default: return "?";
      }
    // Kinds that are not data edit descriptors answer nullptr, which makes the caller print kindN
    // and stop.
    default: return nullptr;
  }
}

// w[.d[Ee]] as written; the exponent letter is D for the sub-kinds that say so.
void add_parameters(std::string& out, const FormatInstruction& ins) {
  for (int32_t i = 0; i < ins.param_count; ++i) {
    // The second parameter is preceded by a point and the third by the exponent letter, so params
    // {10,3,2} with SUB_E_LETTER_D print 10.3D2.
    if (i == 1) out += '.';
    if (i == 2) {
      out += ins.sub == SUB_E_LETTER_D || ins.sub == SUB_G_LETTER_D ? 'D' : 'E';
    }
    add_number(out, ins.params[i]);
  }
}

void add_literal(std::string& out, const FormatInstruction& ins) {
  out += '\'';
  for (int32_t i = 0; i < ins.count; ++i) {
    const char c = static_cast<char>(ins.text[i]);
    // A quote inside the text is doubled, so that it's prints as 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

}  // namespace

// The bytes 22 01 20 68 03 04 1E 07 00 list as "' ' 3I4 end(7)".
std::string dump_format_program(const FormatProgram* program) {
  std::string out;
  if (program == nullptr) return out;
  const uint8_t* p = program->code();
  const uint8_t* end = p + program->size;
  FormatInstruction ins;
  while (p < end) {
    p = decode_instruction(p, ins);
    // A blank goes before every token except the first.
    if (!out.empty()) out += ' ';
    switch (ins.kind) {
      case FMT_LITERAL: add_literal(out, ins); break;
      case FMT_SCALE:
        add_count(out, ins);
        out += 'P';
        break;
      case FMT_GROUP:
        add_count(out, ins);
        out += '(';
        break;
      case FMT_GROUP_END: out += ')'; break;
      case FMT_SLASH:
        add_count(out, ins);
        out += '/';
        break;
      case FMT_COLON: out += ':'; break;
      case FMT_SP: out += "SP"; break;
      case FMT_SS: out += "SS"; break;
      case FMT_BN: out += "BN"; break;
      case FMT_BZ: out += "BZ"; break;
      case FMT_DOLLAR: out += '$'; break;
      case FMT_T:
        out += 'T';
        add_first_parameter(out, ins);
        break;
      case FMT_TL:
        out += "TL";
        add_first_parameter(out, ins);
        break;
      case FMT_TR:
        // TR is listed in the nX form, with the count first, so TR3 prints as 3X.
        add_first_parameter(out, ins);
        out += 'X';
        break;
      case FMT_END:
      case FMT_ERROR:
        out += ins.kind == FMT_END ? "end(" : "error(";
        // In an end instruction, tail holds the reversion distance. In an error instruction, it
        // holds the compile error code.
        out += ins.far_reversion ? "far" : std::to_string(ins.tail);
        out += ')';
        return out;
      default: {
        const char* letters = descriptor_letters(ins);
        // An unknown kind prints as kind with its number, for example kind20, and ends the
        // listing.
        if (letters == nullptr) {
          out += "kind";
          out += std::to_string(ins.kind);
          return out;
        }
        add_count(out, ins);
        out += letters;
        add_parameters(out, ins);
        break;
      }
    }
  }
  return out;
}

}  // namespace rtlib
