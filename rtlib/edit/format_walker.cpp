// The format walker (see format_walker.h). Decoding never changes the program, so a
// group or the reversion target can be walked any number of times.
#include "rtlib/edit/format_walker.h"

#include <algorithm>

#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"
#include "rtlib/services/errors.h"

namespace rtlib {

FormatWalkState format_walk_state;

namespace {

FormatWalkState& ws = format_walk_state;
RecordState& rs = record_state;

// A format a program never compiles to (a group stack overflow, a missing program).
constexpr int32_t ERR_FORMAT = 94;

[[noreturn]] void raise(int32_t code) { raise_error(code, exec_state.kind); }

// A count or w below -120 is the run-time value it names.
int32_t runtime_value(int32_t v) {
  if (v >= NUMBER_BYTE_MIN) return v;
  const int32_t index = RUNTIME_VALUE_BASE - v;
  if (index >= ws.value_count || ws.values == nullptr) raise(ERR_FORMAT);
  return ws.values[index];
}

// A count, absent (0) or below 0 as a run-time value: the walks or record ends it asks
// for beyond the first.
int32_t repeat_of(const FormatInstruction& ins) {
  // A run-time count below 0 serves once, as no count does.
  return ins.has_count ? std::max(runtime_value(ins.count), 0) : 0;
}

// The descriptor block of u: the kind, sub-kind and repeat count, and the first params of
// the parameters w, d and e (those not given are 0, 1 and 2).
inline void set_descriptor(Unit& u, uint8_t kind, uint8_t sub, int32_t repeat, int32_t params,
                           int32_t w, int32_t d, int32_t e) {
  u.fmt_desc = kind;
  u.fmt_sub = sub;
  u.fmt_repeat = repeat;
  u.fmt_w = params > 0 ? w : 0;
  u.fmt_d = params > 1 ? d : 1;
  u.fmt_e = params > 2 ? e : 2;
  u.fmt_by_type = 0;
}

// Only a data edit descriptor, and the instruction that ends the walk, leave their
// parameters in the unit's descriptor block; the other instructions take what they need
// from the decoded instruction.
void load_descriptor(Unit& u, const FormatInstruction& ins) {
  const uint8_t sub = ins.kind == FMT_EXTENDED ? ins.sub : NO_SUB_KIND;
  set_descriptor(u, sub == SUB_G_LETTER_D ? static_cast<uint8_t>(FMT_G) : ins.kind, sub,
                 repeat_of(ins), ins.param_count,
                 ins.param_count > 0 ? runtime_value(ins.params[0]) : 0, ins.params[1],
                 ins.params[2]);
}

// Where a unit stands in its file and buffer, and what it holds.
struct UnitPlace {
  int32_t pos, last, recno;
  int64_t file_offset;
  const uint8_t* record;
  uint32_t flags;
  int32_t record_column;
  bool operator==(const UnitPlace&) const = default;
};

UnitPlace place_of(const Unit& u) {
  return UnitPlace{u.pos, u.last, u.recno, u.file_offset, u.record, u.flags, rs.record_column};
}

// "/" and reversion: the record ends and the next one starts at column 0.
void record_end(Unit& u) {
  rs.pending_blanks = 0;
  rs.column_offset = 0;
  finish_record();
  u.col_mark = 0;
  rs.record_column = 0;
}

// The walk stops without a descriptor for an item: positioning left over at the end of a
// record writes nothing, unless a "$" keeps the record open.
void end_walk(Unit& u) {
  if (ws.stop_flag) {
    u.fmt_desc = FMT_DOLLAR;
  } else {
    rs.pending_blanks = 0;
    rs.column_offset = 0;
  }
}

// The data edit descriptors that a quick step takes: those without a sub-kind.
constexpr uint32_t QUICK_STEP_KINDS = 1u << FMT_A | 1u << FMT_L | 1u << FMT_I | 1u << FMT_D |
                                      1u << FMT_E | 1u << FMT_F | 1u << FMT_G | 1u << FMT_Z;

// The commonest steps of a walk, taken without decoding the instruction in full: a data
// edit descriptor without sub-kind whose count and parameters are plain numbers (one byte
// each, so none is a run-time value) found for a waiting item, and the end of the format
// when no item waits. The unit and the walk are left as the full walk leaves them; any
// other instruction answers false, with nothing done.
bool take_quick_step(Unit& u, bool waiting) {
  const uint8_t* const at = ws.position;
  const uint8_t op = at[0];
  const uint8_t kind = op & OP_KIND_MASK;
  if (!waiting) {
    if (kind != FMT_END) return false;
    set_descriptor(u, FMT_END, NO_SUB_KIND, 0, 0, 0, 0, 0);  // as load_descriptor loads it
    end_walk(u);
    return true;
  }
  if (((QUICK_STEP_KINDS >> kind) & 1) == 0) return false;
  const bool has_count = (op & OP_COUNT) != 0;
  const int32_t params = op >> OP_PARAM_SHIFT;
  const int32_t numbers = params + (has_count ? 1 : 0);
  int32_t value[1 + OP_MAX_PARAMS] = {};
  for (int32_t i = 0; i < numbers; ++i) {
    if (at[1 + i] == NUMBER_WIDE) return false;
    value[i] = static_cast<int8_t>(at[1 + i]);
  }
  const int32_t* const param = value + (has_count ? 1 : 0);
  set_descriptor(u, kind, NO_SUB_KIND, has_count ? std::max(value[0], 0) : 0, params, param[0],
                 param[1], param[2]);
  if (kind == FMT_G) resolve_descriptor_by_type(u);
  ws.position = at + 1 + numbers;
  ws.reverted = false;
  ++ws.served;
  return true;
}

// The first move to the left switches the statement to the positioned put operation and
// field readers.
void set_positioned() {
  if (rs.positioned) return;
  rs.positioned = 1;
  if (exec_state.writing) rs.emitter = put_chars_tabbed;
}

}  // namespace

// T, TL, TR and X. Columns count from col_mark, the left tab limit, which follows the
// record column until the statement is positioned.
void position(Unit& u, uint8_t kind, int32_t n) {
  if (!rs.positioned) u.col_mark = static_cast<uint32_t>(rs.record_column);
  const int64_t mark = static_cast<int32_t>(u.col_mark);
  const int64_t current = mark + rs.column_offset + rs.pending_blanks;
  int64_t target;
  switch (kind) {
    case FMT_T: target = int64_t{n} - 1; break;
    case FMT_TL: target = std::max<int64_t>(current - n, 0); break;
    default: target = current + n; break;
  }
  for (int32_t g = 0; g <= ws.group_depth; ++g) {
    FormatGroup& group = ws.group_stack[g];
    const int64_t aimed = kind == FMT_TL ? current - n : target;
    group.repeats.aim(aimed);
  }
  if (target > COLUMN_LIMIT) raise(CODE_RECORD_OVERFLOW);
  if (kind == FMT_TL || (kind == FMT_T && target < mark && exec_state.slot != INTERNAL_SLOT)) {
    set_positioned();
  }
  if (rs.record_column < target) {
    rs.pending_blanks = static_cast<int32_t>(target - rs.record_column);
    rs.column_offset = static_cast<int32_t>(rs.record_column - mark);
  } else {
    rs.pending_blanks = 0;
    rs.column_offset = static_cast<int32_t>(target - mark);
  }
}

namespace {

// Puts control bytes in front of the record text without counting them as its columns.
void put_control_bytes(const char* bytes, int32_t count) {
  const int32_t pending = rs.pending_blanks;
  rs.pending_blanks = 0;
  put_chars(count, bytes);
  rs.record_column -= count;
  rs.pending_blanks = pending;
}

void apply_carriage_control(Unit& u, char c) {
  switch (c) {
    case '+':
      if (u.pos > 0) --u.pos;  // onto the line end of the record before: overprinting
      break;
    case '0': put_control_bytes("\r\n", 2); break;
    case '1': put_control_bytes("\f\r \r", 4); break;
    default: break;
  }
}

}  // namespace

// G takes the descriptor the element's type needs; an integer uses d as its minimum
// digit count.
void resolve_descriptor_by_type(Unit& u) {
  switch (io_class(exec_state.item.type)) {
    case IoClass::Integer: u.fmt_desc = FMT_I; break;
    case IoClass::Logical: u.fmt_desc = FMT_L; break;
    case IoClass::Character: u.fmt_desc = FMT_A; break;
    default: u.fmt_desc = FMT_G; break;
  }
  u.fmt_by_type = 1;
}

void check_record_room(int64_t width) {
  if (int64_t{rs.record_column} + rs.pending_blanks + width > COLUMN_LIMIT) {
    raise_error(CODE_RECORD_OVERFLOW, exec_state.kind);
  }
}

void start_format_walk() {
  Unit& u = *exec_state.unit;
  ws.program = exec_state.format;
  if (ws.program == nullptr) raise(ERR_FORMAT);
  ws.position = ws.program->code();
  ws.group_depth = -1;
  ws.stop_flag = false;
  ws.reverted = false;
  // Carriage control from the first character of the first literal or field.
  ws.first_output = (u.xflags & X_COLUMN_ONE) && u.kind != KIND_TERMINAL && u.kind != KIND_INTERNAL;
  // No descriptor yet: a record ended by "/" is not taken for one ended by "$".
  u.fmt_desc = 0;
  u.fmt_scale = 0;
  u.fmt_repeat = 0;
  u.fmt_plus = 0;
  u.fmt_by_type = 0;
}

void put_first_formatted_text(const char* text, int32_t count) {
  ws.first_output = false;
  if (count > 0) {
    apply_carriage_control(*exec_state.unit, text[0]);
    ++text;
    --count;
  }
  put(count, text);
}

namespace {

// The walk instruction by instruction (walk_format_instructions).
[[gnu::noinline]] void walk_program(Unit& u, bool waiting) {
  FormatInstruction ins;
  for (;;) {
    const uint8_t* at = ws.position;
    ws.position = decode_instruction(at, ins);
    switch (ins.kind) {
      case FMT_LITERAL:
        if (!exec_state.writing) raise(81);
        // An empty literal puts only the blanks before it, which the column shows.
        if (ins.count > 0) ++ws.served;
        check_record_room(ins.count);
        put_formatted_text(reinterpret_cast<const char*>(ins.text), ins.count);
        break;
      case FMT_SCALE: u.fmt_scale = runtime_value(ins.count); break;
      case FMT_GROUP:
        if (ws.group_depth + 1 >= FORMAT_MAX_DEPTH) raise(ERR_FORMAT);
        ws.group_stack[++ws.group_depth] = FormatGroup{ws.position, repeat_of(ins)};
        break;
      case FMT_GROUP_END:
        if (ws.group_depth >= 0) {
          FormatGroup& group = ws.group_stack[ws.group_depth];
          if (--group.count > 0 &&
              !(ws.repeat_skipping && skip_repeats(u, group.repeats, group.count))) {
            ws.position = group.position;
          } else {
            --ws.group_depth;
          }
        }
        break;
      case FMT_SLASH:
        for (int32_t n = std::max(repeat_of(ins), 1); n > 0; --n) {
          const UnitPlace before = place_of(u);
          record_end(u);
          // A record end that left the unit as it was (a nonadvancing transfer ends no
          // record) would leave it so again: the repeats are not walked one by one, and
          // for a group around it the walk put nothing (WalkMark).
          if (u.kind != KIND_TERMINAL && place_of(u) == before) break;
          ++ws.served;
        }
        break;
      case FMT_COLON:
        if (!waiting) {
          load_descriptor(u, ins);
          end_walk(u);
          return;
        }
        break;
      case FMT_SP: u.fmt_plus = 1; break;
      case FMT_SS: u.fmt_plus = 0; break;
      case FMT_BN: ws.blank_zero = false; break;
      case FMT_BZ: ws.blank_zero = true; break;
      case FMT_DOLLAR:
        if (!waiting) ws.stop_flag = true;
        break;
      case FMT_T:
      case FMT_TL:
      case FMT_TR:
        position(u, ins.kind, ins.param_count > 0 ? runtime_value(ins.params[0]) : 0);
        break;
      case FMT_END: {
        ws.position = at;  // any later walk meets the end again
        load_descriptor(u, ins);
        if (!waiting) {
          end_walk(u);
          return;
        }
        if (!exec_state.writing && exec_state.slot == INTERNAL_SLOT) raise(89);
        // A reversion target too far back for the program to encode.
        if (ins.far_reversion) raise(ERR_FORMAT);
        // No reversion: without a target worth walking, or when the last reversion found
        // no data edit descriptor, the waiting item fails its matching with code 30.
        const int64_t back_limit = at + 1 - ws.program->code();
        if (ins.tail == 0 || ins.tail > back_limit || ws.reverted) {
          end_walk(u);
          return;
        }
        ws.position = at + 1 - ins.tail;
        // A nonadvancing statement ends the records of its reversions with their line
        // end; the mark serves this record end only, not the statement's last record.
        if ((u.xflags & X_NONADVANCE) && ws.group_depth < 0) u.xflags |= X_REVERSION_EOL;
        record_end(u);
        ++ws.served;
        u.xflags &= ~X_REVERSION_EOL;
        ws.reverted = true;
        break;
      }
      case FMT_ERROR: ws.position = at; raise(format_runtime_error(ins.tail));
      case FMT_G_EXTENDED:
        // GN and GS serve no item: they fail as an invalid character would.
        ws.position = at;
        raise(format_runtime_error(FERR_INVALID_CHARACTER));
      case FMT_G:
      case FMT_A:
      case FMT_L:
      case FMT_I:
      case FMT_D:
      case FMT_E:
      case FMT_F:
      case FMT_Z:
      case FMT_EXTENDED:
        load_descriptor(u, ins);
        // G resolves by the item's type, whatever its exponent letter.
        if (u.fmt_desc == FMT_G && waiting) resolve_descriptor_by_type(u);
        if (!waiting) {
          end_walk(u);
        } else {
          ws.reverted = false;
          ++ws.served;
        }
        return;
      default: break;
    }
  }
}

}  // namespace

void walk_format_instructions(int32_t item_waiting) {
  Unit& u = *exec_state.unit;
  const bool waiting = item_waiting != 0;
  if (ws.quick_steps && take_quick_step(u, waiting)) return;
  walk_program(u, waiting);
}

}  // namespace rtlib
