// The statement builder: the begin, item and end calls of READ and WRITE. A WRITE is
// collected whole and executed by its end call; a READ runs the executor piece by piece,
// one piece per input item, so each variable holds its value when its call returns.
#include "rtlib/io/statement_builder.h"

#include <cstdlib>
#include <cstring>

#include "rtlib/edit/format_compiler.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/keywords.h"
#include "rtlib/rtlib.h"
#include "rtlib/services/errors.h"
#include "rtlib/services/startup.h"

namespace rtlib {

StatementState statement_state;

namespace {

StatementState& st = statement_state;

template <typename T>
struct ComplexPair {
  T re;
  T im;
};

// Error raised when WRITE statements nest deeper than the save slots allow.
constexpr int32_t CODE_NESTING_TOO_DEEP = 120;

void free_temps(TempCopy* head) {
  while (head != nullptr) {
    TempCopy* next = head->next;
    std::free(head->data);
    std::free(head);
    head = next;
  }
}

// Whether the kept program is free and was compiled from the length characters at text.
bool kept_text(const char* text, int32_t length) {
  const FormatReuse& r = st.last_format;
  return r.program != nullptr && r.length == length &&
         (length == 0 || std::memcmp(r.text, text, static_cast<size_t>(length)) == 0);
}

// The kept program, taken by the statement that gives it back at its end.
FormatProgram* take_kept_format() {
  FormatReuse& r = st.last_format;
  FormatProgram* const program = r.program;
  r.program = nullptr;
  r.owner = program;
  return program;
}

// The program of length characters at text: the kept one when the text is the last one
// compiled and its program is free, else a new compilation, whose text is then kept.
FormatProgram* take_format(const char* text, int32_t length) {
  if (kept_text(text, length)) return take_kept_format();
  FormatReuse& r = st.last_format;
  FormatProgram* program = compile_format(text, length);
  release_format(r.program);
  r.program = nullptr;
  r.owner = nullptr;
  r.length = -1;
  if (length > r.capacity) {
    // The copy grows with the longest text seen; without room the text is not kept.
    char* grown = static_cast<char*>(std::realloc(r.text, static_cast<size_t>(length)));
    if (grown == nullptr) return program;
    r.text = grown;
    r.capacity = length;
  }
  if (length > 0) std::memcpy(r.text, text, static_cast<size_t>(length));
  r.length = length;
  r.owner = program;
  return program;
}

// The statement's program goes back to be kept when it is the one compiled from the kept
// text; any other is released.
void release_statement_format() {
  if (st.format == nullptr) return;
  FormatReuse& r = st.last_format;
  if (st.format == r.owner && r.program == nullptr) {
    r.program = st.format;
  } else {
    release_format(st.format);
  }
  st.format = nullptr;
}

// Keeps at least LIST_RESERVE bytes free in front of the next item.
void ensure_room() {
  if (st.list_cap - st.list_len >= LIST_RESERVE) return;
  const int32_t wanted = st.list_cap + LIST_GROWTH;
  if (wanted > st.list_alloc) {
    auto* grown = static_cast<uint8_t*>(std::realloc(st.list, static_cast<size_t>(wanted)));
    if (grown == nullptr) raise_error(92, StatementKind::NoStatement);
    st.list = grown;
    st.list_alloc = wanted;
  }
  st.list_cap = wanted;
}

void append_byte(uint8_t b) { st.list[st.list_len++] = b; }

template <typename T>
void append_value(T v) {
  store<T>(st.list + st.list_len, v);
  st.list_len += static_cast<int32_t>(sizeof(T));
}

void append_address(const void* p) { append_value<const void*>(p); }

// Saves the enclosing WRITE (if any) into the slot of the new depth, then counts the new
// statement. The outermost statement uses no slot.
void push_nesting() {
  if (st.nest_depth != 0) {
    SavedStatement& slot = st.saved[st.nest_depth];
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(st.list_len) + 1));
    if (copy == nullptr) raise_error(92, StatementKind::NoStatement);
    std::memcpy(copy, st.list, static_cast<size_t>(st.list_len));
    slot.list_len = st.list_len;
    slot.list_copy = copy;
    slot.format = st.format;
    slot.read_pending = st.read_pending;
    slot.list_cap = st.list_cap;
    slot.close_disposition = st.close_disposition;
    slot.temps_head = st.temps_head;
    slot.temps_tail = st.temps_tail;
    slot.failed_status = st.failed_status;
    st.format = nullptr;
  }
  st.failed_status = 0;
  ++st.nest_depth;
}

// Ends the innermost WRITE and gives the enclosing one back. A statement that failed at
// its begin call touched nothing but the failure mark, so only that comes back.
void pop_nesting() {
  if (st.nest_depth == 0) return;
  if (st.nest_depth == 1 && st.failed_status == 0) {  // the outermost, ended as usual
    st.nest_depth = 0;
    return;
  }
  const bool failed = st.failed_status != 0;
  --st.nest_depth;
  if (st.nest_depth == 0) {
    st.failed_status = 0;
    return;
  }
  SavedStatement& slot = st.saved[st.nest_depth];
  if (!failed) {
    std::memcpy(st.list, slot.list_copy, static_cast<size_t>(slot.list_len));
    std::free(slot.list_copy);
    st.list_len = slot.list_len;
    st.format = slot.format;
    st.read_pending = slot.read_pending;
    st.list_cap = slot.list_cap;
    st.close_disposition = slot.close_disposition;
    st.temps_head = slot.temps_head;
    st.temps_tail = slot.temps_tail;
  }
  st.failed_status = slot.failed_status;
  slot = SavedStatement{};
}

// A WRITE whose begin call failed takes its place among the nested statements without
// touching the enclosing one's list, format or copies: only its failure mark is saved.
// Beyond the save slots it is only counted.
void enter_failed_write(int32_t status) {
  if (st.excess_depth != 0 || st.nest_depth > NEST_SLOTS) {
    ++st.excess_depth;
    return;
  }
  if (st.nest_depth != 0) st.saved[st.nest_depth].failed_status = st.failed_status;
  ++st.nest_depth;
  st.failed_status = status;
}

bool statement_failed() {
  return st.failed_status != 0 || st.excess_depth != 0 || st.refused_depth != 0;
}

// An item or end call with no statement of its direction under way (no begin call, or
// one end too many) has nothing to add to or to finish: reported, and the program ends.
bool write_open() { return st.nest_depth != 0 || st.excess_depth != 0; }

int32_t call_out_of_order() {
  RecoveryPoint recovery;
  exec_state.err_branch = false;
  exec_state.end_branch = false;
  try {
    raise_error(CODE_CALL_OUT_OF_ORDER, StatementKind::NoStatement);
  } catch (const StatementUnwind& unwind) {
    return unwind.status;
  }
}

struct BeginArgs {
  bool write;
  int32_t unit;
  const char* fmt;
  int32_t fmt_len;
  const char* adv;
  int32_t adv_len;
  int32_t* size_var;
  int32_t flags;
};

// The advance keyword must be "YES" or "NO" (error 116), and a READ with a size variable
// must not advance (error 215). Checked before anything is built or saved, so that a
// failure leaves every statement as it was. Answers whether the transfer is nonadvancing.
bool check_advance(const BeginArgs& a) {
  if (a.adv == nullptr) return false;
  const bool adv_no = matches_keyword(a.adv, a.adv_len, "NO");
  const bool adv_yes = matches_keyword(a.adv, a.adv_len, "YES");
  if (!adv_no && !adv_yes) raise_error(116, StatementKind::NoStatement);
  if (!a.write && adv_yes && a.size_var != nullptr) raise_error(215, StatementKind::NoStatement);
  return adv_no;
}

[[gnu::always_inline]] inline void build_header(const BeginArgs& a, bool adv_no) {
  const int32_t default_code = a.write ? DEFAULT_OUTPUT : DEFAULT_INPUT;
  const bool default_unit = a.unit == default_code;
  st.list_cap = LIST_INITIAL_SIZE;
  st.list_len = 1;
  st.list[0] = 0;
  if (a.write) st.temps_head = st.temps_tail = nullptr;

  if (adv_no || default_unit) {
    st.list[0] |= HDR_FORM_EXT;
    uint8_t ext = 0;
    if (adv_no) ext |= EXT_NONADVANCE;
    if (!a.write && (a.flags & 2)) ext |= EXT_EOR_BRANCH;
    if (default_unit) ext |= EXT_DEFAULT_UNIT;
    const int32_t ext_at = st.list_len;
    append_byte(ext);
    if (!a.write && a.size_var != nullptr) {
      st.list[ext_at] |= EXT_SIZE_VAR;
      append_address(a.size_var);
      *a.size_var = 0;
    }
  } else {
    st.list[0] |= HDR_FORM_UNIT16;
  }
  if (!default_unit) append_value<int16_t>(static_cast<int16_t>(a.unit));

  if (a.write) {
    if (a.flags & 1) st.list[0] |= HDR_ERR_BRANCH;
  } else {
    if (a.flags & 4) st.list[0] |= HDR_ERR_BRANCH;
    if (a.flags & 1) st.list[0] |= HDR_END_BRANCH;
  }

  // The last step that can fail (error 92): nothing after it needs undoing.
  if (a.fmt != nullptr) {
    const int32_t length = a.fmt_len == -1 ? static_cast<int32_t>(std::strlen(a.fmt)) : a.fmt_len;
    st.list[0] |= HDR_FORMATTED;
    st.format = take_format(a.fmt, length);
    append_byte(TAG_FORMAT_REF);
    append_address(st.format);
  } else {
    st.format = nullptr;
  }
  if (!a.write) st.read_pending = 1;
}

// A begin-time failure comes back here (its own recovery point) when the statement asked
// for its status; otherwise it is reported and the program ends. A statement that failed
// changes nothing: its items and end only return its status. Inline in each begin call,
// where the direction is known.
[[gnu::always_inline]] inline int32_t begin_statement(const BeginArgs& a) {
  rtlib_ready_for_statement();
  const int32_t default_code = a.write ? DEFAULT_OUTPUT : DEFAULT_INPUT;
  const bool status_asked = a.flags == -1 || (a.flags & (a.write ? 1 : 4)) != 0;
  // Inside a READ nothing may begin; a READ may not begin inside a WRITE either, since it
  // would rebuild the list that the WRITE is collecting. Statements begun inside a refused
  // one are refused too.
  if (st.read_open || st.refused_depth != 0 || (!a.write && st.nest_depth != 0)) {
    st.items_direct = false;
    const int32_t status = refuse_inside_statement(status_asked);
    if (st.refused_depth == 0) st.refused_read = !a.write;
    ++st.refused_depth;
    return status;
  }
  if (!a.write) st.read_open = true;
  // Beyond the save slots every WRITE fails, whatever else is wrong with it.
  const bool too_deep = a.write && (st.excess_depth != 0 || st.nest_depth > NEST_SLOTS);
  RecoveryPoint recovery;
  exec_state.unit = nullptr;
  bool pushed = false;
  try {
    if (too_deep) {
      exec_state.err_branch = status_asked;
      raise_error(CODE_NESTING_TOO_DEEP, StatementKind::NoStatement);
    }
    if (a.unit != default_code && (a.unit < -32767 || a.unit > 32767)) {
      exec_state.err_branch = a.flags == -1;  // only -1 asks for this status
      raise_error(40, StatementKind::NoStatement, a.unit);
    }
    exec_state.err_branch = status_asked;
    const bool adv_no = check_advance(a);
    if (a.write) {
      push_nesting();
      pushed = true;
    }
    build_header(a, adv_no);
    exec_state.err_branch = false;
  } catch (const StatementUnwind& unwind) {
    if (pushed) pop_nesting();  // the enclosing statement comes back whole
    st.io_status = unwind.status;
    if (a.write) {
      enter_failed_write(unwind.status);
    } else {
      st.failed_status = unwind.status;
    }
    return unwind.status;
  }
  if (!a.write) st.failed_status = 0;
  return 0;
}

// Every other begin, apart from the short way so that this keeps no registers.
[[gnu::noinline]] int32_t general_write_begin(int32_t unit, const char* fmt, int32_t fmt_len,
                                              const char* adv, int32_t adv_len, int32_t flags) {
  return begin_statement({true, unit, fmt, fmt_len, adv, adv_len, nullptr, flags});
}

[[gnu::noinline]] int32_t general_read_begin(int32_t unit, const char* fmt, int32_t fmt_len,
                                             const char* adv, int32_t adv_len, int32_t* size_var,
                                             int32_t flags) {
  return begin_statement({false, unit, fmt, fmt_len, adv, adv_len, size_var, flags});
}

// The kept program when the format text is the kept one and the program is free, else null.
[[gnu::noinline]] FormatProgram* kept_format(const char* text, int32_t length) {
  if (st.last_format.program == nullptr) return nullptr;
  if (length == -1) length = static_cast<int32_t>(std::strlen(text));
  return kept_text(text, length) ? st.last_format.program : nullptr;
}

// The usual begin, with no call: a statement on the default unit or a unit number, with no
// advance keyword and no size variable, outside any other statement, in a library that is
// ready, list-directed or with the format text of the kept program. Nothing of it can
// fail, and it builds the header that begin_statement builds for it. Answers false,
// having changed nothing, for anything else.
template <bool Write>
[[gnu::always_inline]] inline bool quick_begin(int32_t unit, const char* fmt, int32_t fmt_len,
                                               const char* adv, const int32_t* size_var,
                                               int32_t flags) {
  const bool default_unit = unit == (Write ? DEFAULT_OUTPUT : DEFAULT_INPUT);
  if (adv != nullptr || size_var != nullptr || (!default_unit && (unit < -32767 || unit > 32767)) ||
      !process_state.initialised || st.read_open ||
      (st.refused_depth | st.nest_depth | st.excess_depth) != 0) {
    return false;
  }
  FormatProgram* program = nullptr;
  if (fmt != nullptr) {
    program = kept_format(fmt, fmt_len);
    if (program == nullptr) return false;
  }
  uint8_t header = default_unit ? HDR_FORM_EXT : HDR_FORM_UNIT16;
  if (Write) {
    st.failed_status = 0;
    st.nest_depth = 1;
    st.temps_head = st.temps_tail = nullptr;
    if (flags & 1) header |= HDR_ERR_BRANCH;
  } else {
    st.read_open = true;
    st.failed_status = 0;
    st.read_pending = 1;
    if (flags & 4) header |= HDR_ERR_BRANCH;
    if (flags & 1) header |= HDR_END_BRANCH;
  }
  exec_state.unit = nullptr;
  exec_state.err_branch = false;
  st.list_cap = LIST_INITIAL_SIZE;
  st.list[0] = header;
  int32_t len = 3;
  if (default_unit) {
    st.list[1] = (!Write && (flags & 2)) ? EXT_DEFAULT_UNIT | EXT_EOR_BRANCH : EXT_DEFAULT_UNIT;
    len = 2;
  } else {
    store<int16_t>(st.list + 1, static_cast<int16_t>(unit));
  }
  if (program != nullptr) {  // taken as take_format takes it
    take_kept_format();
    st.list[0] = header | HDR_FORMATTED;
    st.list[len] = TAG_FORMAT_REF;
    store<const void*>(st.list + len + 1, program);
    len += 1 + static_cast<int32_t>(sizeof(const void*));
  }
  st.list_len = len;
  st.format = program;
  return true;
}

// Output items: the tag and the value, or for text the address of a copy and its length.
// Item calls run without a recovery point: a failed allocation is reported and ends the
// program. The items of a statement that failed at its begin call are dropped.
// The tag and the value in one step: the list and its length are read once.
template <typename T>
void append_inline(IoType type, T value) {
  uint8_t* const at = st.list + st.list_len;
  at[0] = make_tag(type, true);
  store<T>(at + 1, value);
  st.list_len += 1 + static_cast<int32_t>(sizeof(T));
}

template <typename T>
[[gnu::noinline]] int32_t out_inline_checked(IoType type, T value) {
  if (statement_failed()) return 0;
  if (!write_open()) return call_out_of_order();
  ensure_room();
  append_inline(type, value);
  return 0;
}

// The usual case first, with no call: a WRITE under way that has not failed and has room
// in its list; anything else takes the checks in their order.
template <typename T>
int32_t out_inline(IoType type, T value) {
  if (st.nest_depth != 0 && (st.failed_status | st.excess_depth | st.refused_depth) == 0 &&
      st.list_cap - st.list_len >= LIST_RESERVE) {
    append_inline(type, value);
    return 0;
  }
  return out_inline_checked(type, value);
}

int32_t out_text(const char* text, int32_t length) {
  if (statement_failed()) return 0;
  if (!write_open()) return call_out_of_order();
  ensure_room();
  if (length < 0) length = 0;
  auto* node = static_cast<TempCopy*>(std::malloc(sizeof(TempCopy)));
  char* data = static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 4));
  if (node == nullptr || data == nullptr) {
    std::free(node);
    std::free(data);
    raise_error(92, StatementKind::NoStatement);
  }
  if (length > 0) std::memcpy(data, text, static_cast<size_t>(length));
  node->next = nullptr;
  node->data = data;
  if (st.temps_tail != nullptr) {
    st.temps_tail->next = node;
  } else {
    st.temps_head = node;
  }
  st.temps_tail = node;
  append_byte(make_tag(IoType::Char, false));
  append_address(data);
  append_byte(CHAR_LEN_32);
  append_value<int32_t>(length);
  return 0;
}

// One piece of a READ: the item, the pause mark, and the executor at once.
int32_t in_item_through_list(IoType type, void* address, int32_t length) {
  if (st.read_pending != 1) st.list_len = 0;
  ensure_room();
  append_byte(make_tag(type, false));
  append_address(address);
  if (type == IoType::Char) {
    // A length is never cut: one that does not fit in 16 bits takes the 4-byte form.
    if (length < 0) length = 0;
    if (length <= INT16_MAX) {
      append_byte(CHAR_LEN_16);
      append_value<int16_t>(static_cast<int16_t>(length));
    } else {
      append_byte(CHAR_LEN_32);
      append_value<int32_t>(length);
    }
  }
  append_byte(LIST_PAUSE);
  st.in_transfer = 0;
  if (st.read_pending == 1) {
    st.io_status = execute_read_first(st.list);
    st.read_pending = 0;
  } else {
    st.io_status = execute_read_next(st.list);
  }
  st.in_transfer = 1;
  if (st.io_status != 0) pop_nesting();
  return st.io_status;
}

// The size of an input item's element: its length for text (none below 0), else its type's.
int32_t element_size(IoType type, int32_t length) {
  return type == IoType::Char ? (length < 0 ? 0 : length)
                              : ELEMENT_SIZE[static_cast<int32_t>(type)];
}

// A READ item without the list: the header alone (with its pause mark) starts the
// statement at the first item, then the item goes straight to the engine. The engine
// does the same as with the header, the item and the pause in one piece: starting the
// statement reads nothing, and the piece loop hands the item to the same item entry.
// With a list observer the list is built as before. A READ that failed at its begin call,
// or was refused, reads nothing and answers its status.
[[gnu::noinline]] int32_t in_item_checked(IoType type, void* address, int32_t length) {
  if (st.refused_depth != 0) return error_number(CODE_STATEMENT_INSIDE);
  if (!st.read_open) return call_out_of_order();
  if (st.failed_status != 0) return st.failed_status;
  if (exec_state.list_observer != nullptr || st.items_through_list) {
    return in_item_through_list(type, address, length);
  }
  st.in_transfer = 0;
  if (st.read_pending == 1) {
    ensure_room();
    append_byte(LIST_PAUSE);
    st.io_status = execute_read_first(st.list);
    st.read_pending = 0;
    if (st.io_status != 0) {
      st.in_transfer = 1;
      pop_nesting();
      return st.io_status;
    }
  }
  const int32_t size = element_size(type, length);
  st.io_status = execute_read_item(static_cast<int32_t>(type), address, size);
  st.in_transfer = 1;
  if (st.io_status != 0) {
    pop_nesting();
    return st.io_status;
  }
  st.items_direct = true;
  return 0;
}

// The items after the first of a READ that runs as it should go straight to the engine;
// the first item, and every item once anything has changed, take the checks in their order.
int32_t in_item(IoType type, void* address, int32_t length) {
  if (!st.items_direct) return in_item_checked(type, address, length);
  const int32_t size = element_size(type, length);
  st.in_transfer = 0;
  st.io_status = execute_read_item<true>(static_cast<int32_t>(type), address, size);
  st.in_transfer = 1;
  if (st.io_status != 0) {
    st.items_direct = false;
    pop_nesting();
  }
  return st.io_status;
}

// The end of a WRITE under way that has not failed: the list runs, and what the statement
// held is given back.
int32_t finish_write() {
  append_byte(LIST_END);
  st.in_transfer = 0;
  st.io_status = execute_write(st.list, st.format);
  st.in_transfer = 1;
  if (st.temps_head != nullptr) {
    free_temps(st.temps_head);
    st.temps_head = st.temps_tail = nullptr;
  }
  release_statement_format();
  pop_nesting();
  return st.io_status;
}

// The end of a READ under way, begun and run as it should.
int32_t finish_read() {
  st.in_transfer = 0;
  if (st.read_pending == 1) {
    append_byte(LIST_END);
    st.read_pending = 0;
    st.io_status = execute_read_first(st.list);
  } else {
    st.list[0] = LIST_END;
    st.list_len = 1;
    st.io_status = execute_read_next(st.list);
  }
  st.in_transfer = 1;
  release_statement_format();
  return st.io_status;
}

}  // namespace

int32_t refuse_inside_statement(bool status_asked) {
  if (!status_asked) {
    // Reported, and the program ends: nothing comes back here.
    RecoveryPoint recovery;
    exec_state.err_branch = false;
    exec_state.end_branch = false;
    try {
      raise_error(CODE_STATEMENT_INSIDE, StatementKind::NoStatement);
    } catch (const StatementUnwind&) {
    }
  }
  return error_number(CODE_STATEMENT_INSIDE);
}

void StatementState::reset() {
  free_temps(temps_head);
  for (int32_t i = 1; i <= NEST_SLOTS; ++i) {
    std::free(saved[i].list_copy);
    free_temps(saved[i].temps_head);
    release_format(saved[i].format);
    saved[i] = SavedStatement{};
  }
  release_format(format);
  format = nullptr;
  release_format(last_format.program);
  std::free(last_format.text);
  last_format = FormatReuse{};
  temps_head = temps_tail = nullptr;
  list_len = 0;
  list_cap = list_alloc;
  read_pending = 0;
  io_status = 0;
  in_transfer = 1;
  nest_depth = 0;
  close_disposition = 0;
  failed_status = 0;
  excess_depth = 0;
  read_open = false;
  refused_depth = 0;
  refused_read = false;
  items_through_list = false;
  items_direct = false;
}

void statement_state_init() {
  statement_state_release();
  st.list = static_cast<uint8_t*>(std::malloc(LIST_INITIAL_SIZE));
  if (st.list == nullptr) raise_error(92, StatementKind::NoStatement);
  st.list_alloc = LIST_INITIAL_SIZE;
  st.reset();
}

void statement_state_release() {
  st.reset();
  format_compiler_state.reset();  // the block kept for the next format
  std::free(st.list);
  st.list = nullptr;
  st.list_alloc = 0;
  st.list_cap = 0;
}

}  // namespace rtlib

using rtlib::IoType;
using rtlib::statement_state;

extern "C" {

int32_t io_write_begin(int32_t unit, const char* fmt, int32_t fmt_len, const char* adv,
                       int32_t adv_len, int32_t flags) {
  if (rtlib::quick_begin<true>(unit, fmt, fmt_len, adv, nullptr, flags)) return 0;
  return rtlib::general_write_begin(unit, fmt, fmt_len, adv, adv_len, flags);
}

int32_t io_read_begin(int32_t unit, const char* fmt, int32_t fmt_len, const char* adv,
                      int32_t adv_len, int32_t* size_var, int32_t flags) {
  if (rtlib::quick_begin<false>(unit, fmt, fmt_len, adv, size_var, flags)) return 0;
  return rtlib::general_read_begin(unit, fmt, fmt_len, adv, adv_len, size_var, flags);
}

int32_t io_write_end(void) {
  auto& st = statement_state;
  // A WRITE under way, not failed, with nothing refused inside it: straight to its end.
  if ((st.refused_depth | st.excess_depth | st.failed_status) == 0 && st.nest_depth != 0) {
    return rtlib::finish_write();
  }
  if (st.refused_depth == 1 && st.refused_read && st.nest_depth != 0 && st.failed_status == 0 &&
      st.excess_depth == 0) {
    // The end call of the READ refused inside this WRITE never came: that READ ends here,
    // and this end is the WRITE's, which failed by the statement begun inside it. Its
    // status is answered when it asked for one; otherwise the failure is reported.
    st.refused_depth = 0;
    st.refused_read = false;
    const bool status_asked = (st.list[0] & rtlib::HDR_ERR_BRANCH) != 0;
    rtlib::free_temps(st.temps_head);
    st.temps_head = st.temps_tail = nullptr;
    rtlib::release_statement_format();
    rtlib::pop_nesting();
    st.io_status = rtlib::refuse_inside_statement(status_asked);
    return st.io_status;
  }
  if (st.refused_depth != 0) {
    --st.refused_depth;
    return rtlib::error_number(rtlib::CODE_STATEMENT_INSIDE);
  }
  if (st.excess_depth != 0) {
    --st.excess_depth;
    return st.io_status = rtlib::error_number(rtlib::CODE_NESTING_TOO_DEEP);
  }
  if (!rtlib::write_open()) return rtlib::call_out_of_order();
  if (st.failed_status != 0) {
    st.io_status = st.failed_status;
    rtlib::pop_nesting();
    return st.io_status;
  }
  return rtlib::finish_write();
}

int32_t io_read_end(void) {
  auto& st = statement_state;
  if (st.items_direct) {  // under way and not failed: the checks below would all pass
    st.read_open = false;
    st.items_direct = false;
    return rtlib::finish_read();
  }
  if (st.refused_depth != 0) {
    --st.refused_depth;
    return rtlib::error_number(rtlib::CODE_STATEMENT_INSIDE);
  }
  if (!st.read_open) return rtlib::call_out_of_order();
  st.read_open = false;
  st.items_direct = false;
  if (st.failed_status != 0) {
    st.io_status = st.failed_status;
    st.failed_status = 0;
    return st.io_status;
  }
  return rtlib::finish_read();
}

int32_t io_out_i1(int8_t v) { return rtlib::out_inline<int8_t>(IoType::Int1, v); }
int32_t io_out_i2(int16_t v) { return rtlib::out_inline<int16_t>(IoType::Int2, v); }
int32_t io_out_i4(int32_t v) { return rtlib::out_inline<int32_t>(IoType::Int4, v); }
int32_t io_out_l1(int8_t v) { return rtlib::out_inline<int32_t>(IoType::Log4, v); }
int32_t io_out_l2(int16_t v) {
  return rtlib::out_inline<int32_t>(IoType::Log4, static_cast<int8_t>(v & 0xFF));
}
int32_t io_out_l4(int32_t v) { return rtlib::out_inline<int32_t>(IoType::Log4, v); }
int32_t io_out_r4(float v) { return rtlib::out_inline<float>(IoType::Real4, v); }
int32_t io_out_r8(double v) { return rtlib::out_inline<double>(IoType::Real8, v); }
int32_t io_out_c8(float re, float im) {
  return rtlib::out_inline<rtlib::ComplexPair<float>>(IoType::Complex8, {re, im});
}
int32_t io_out_c16(double re, double im) {
  return rtlib::out_inline<rtlib::ComplexPair<double>>(IoType::Complex16, {re, im});
}
int32_t io_out_char(const char* text, int32_t len) { return rtlib::out_text(text, len); }
// A negative length sends an empty value here too, never a huge copy.
int32_t io_out_chars(const char* text, int32_t len) { return rtlib::out_text(text, len); }

int32_t io_in_i1(int8_t* var) { return rtlib::in_item(IoType::Int1, var, 0); }
int32_t io_in_i2(int16_t* var) { return rtlib::in_item(IoType::Int2, var, 0); }
int32_t io_in_i4(int32_t* var) { return rtlib::in_item(IoType::Int4, var, 0); }
int32_t io_in_l1(int8_t* var) { return rtlib::in_item(IoType::Log1, var, 0); }
int32_t io_in_l2(int16_t* var) { return rtlib::in_item(IoType::Log2, var, 0); }
int32_t io_in_l4(int32_t* var) { return rtlib::in_item(IoType::Log4, var, 0); }
int32_t io_in_r4(float* var) { return rtlib::in_item(IoType::Real4, var, 0); }
int32_t io_in_r8(double* var) { return rtlib::in_item(IoType::Real8, var, 0); }
int32_t io_in_c8(float* two_parts) { return rtlib::in_item(IoType::Complex8, two_parts, 0); }
int32_t io_in_c16(double* two_parts) { return rtlib::in_item(IoType::Complex16, two_parts, 0); }
int32_t io_in_char(char* text, int32_t len) { return rtlib::in_item(IoType::Char, text, len); }

// The entries of formatted statements behave as the plain ones.
int32_t io_out_i1_f(int8_t v) { return io_out_i1(v); }
int32_t io_out_i2_f(int16_t v) { return io_out_i2(v); }
int32_t io_out_i4_f(int32_t v) { return io_out_i4(v); }
int32_t io_out_l1_f(int8_t v) { return io_out_l1(v); }
int32_t io_out_l2_f(int16_t v) { return io_out_l2(v); }
int32_t io_out_l4_f(int32_t v) { return io_out_l4(v); }
int32_t io_out_r4_f(float v) { return io_out_r4(v); }
int32_t io_out_r8_f(double v) { return io_out_r8(v); }
int32_t io_out_c8_f(float re, float im) { return io_out_c8(re, im); }
int32_t io_out_c16_f(double re, double im) { return io_out_c16(re, im); }
int32_t io_out_char_f(const char* text, int32_t len) { return io_out_chars(text, len); }
int32_t io_out_chars_f(const char* text, int32_t len) { return io_out_chars(text, len); }
int32_t io_in_i1_f(int8_t* var) { return io_in_i1(var); }
int32_t io_in_i2_f(int16_t* var) { return io_in_i2(var); }
int32_t io_in_i4_f(int32_t* var) { return io_in_i4(var); }
int32_t io_in_l1_f(int8_t* var) { return io_in_l1(var); }
int32_t io_in_l2_f(int16_t* var) { return io_in_l2(var); }
int32_t io_in_l4_f(int32_t* var) { return io_in_l4(var); }
int32_t io_in_r4_f(float* var) { return io_in_r4(var); }
int32_t io_in_r8_f(double* var) { return io_in_r8(var); }
int32_t io_in_c8_f(float* two_parts) { return io_in_c8(two_parts); }
int32_t io_in_c16_f(double* two_parts) { return io_in_c16(two_parts); }
int32_t io_in_char_f(char* text, int32_t len) { return io_in_char(text, len); }

}  // extern "C"
