// The OPEN and CLOSE statements (see open_statement.h): the keyword tables of the OPEN
// specifiers with their defaults and errors, the OPEN control list, the OPEN executor,
// and the entries io_open and io_close.
#include "rtlib/io/open_statement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "rtlib/io/connection.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/keywords.h"
#include "rtlib/io/statement_builder.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/rtlib.h"
#include "rtlib/services/errors.h"
#include "rtlib/services/startup.h"

namespace rtlib {

namespace {

constexpr Keyword STATUS_KEYWORDS[] = {
    {"OLD", OPEN_STATUS_OLD},         {"NEW", OPEN_STATUS_NEW},
    {"SCRATCH", OPEN_STATUS_SCRATCH}, {"REPLACE", OPEN_STATUS_REPLACE},
    {"UNKNOWN", OPEN_STATUS_UNKNOWN},
};
constexpr Keyword POSITION_KEYWORDS[] = {{"ASIS", OPEN_POSITION_ASIS},
                                         {"REWIND", OPEN_POSITION_REWIND},
                                         {"APPEND", OPEN_POSITION_APPEND}};
constexpr Keyword ACCESS_KEYWORDS[] = {{"SEQUENTIAL", OPEN_ACCESS_SEQUENTIAL},
                                       {"DIRECT", OPEN_ACCESS_DIRECT},
                                       {"APPEND", OPEN_ACCESS_APPEND}};
constexpr Keyword FORM_KEYWORDS[] = {{"FORMATTED", OPEN_FORM_FORMATTED},
                                     {"UNFORMATTED", OPEN_FORM_UNFORMATTED},
                                     {"BINARY", OPEN_FORM_BINARY}};
constexpr Keyword BLANK_KEYWORDS[] = {{"NULL", OPEN_BLANK_NULL}, {"ZERO", OPEN_BLANK_ZERO}};
// A value must be the whole keyword followed only by blanks, so "READWRITE" never matches READ,
// and the order of these entries gives the same code as MODE_KEYWORDS' order.
constexpr Keyword ACTION_KEYWORDS[] = {
    {"READWRITE", OPEN_ACTION_READWRITE}, {"READ", OPEN_ACTION_READ}, {"WRITE", OPEN_ACTION_WRITE}};
constexpr Keyword DELIM_KEYWORDS[] = {
    {"NONE", OPEN_DELIM_NONE}, {"APOSTROPHE", OPEN_DELIM_APOSTROPHE}, {"QUOTE", OPEN_DELIM_QUOTE}};
// Codes 1 and 0 are used directly; build_open_list defaults PAD to 1, the YES code.
constexpr Keyword PAD_KEYWORDS[] = {{"YES", 1}, {"NO", 0}};
constexpr Keyword CARRIAGE_CONTROL_KEYWORDS[] = {{"COLUMNONE", OPEN_CC_COLUMN_ONE},
                                                 {"LIST", OPEN_CC_LIST}};
constexpr Keyword MODE_KEYWORDS[] = {
    {"READ", OPEN_ACTION_READ}, {"READWRITE", OPEN_ACTION_READWRITE}, {"WRITE", OPEN_ACTION_WRITE}};
constexpr Keyword SHARE_KEYWORDS[] = {
    {"DENYNONE", OPEN_SHARE_DENYNONE}, {"COMPAT", OPEN_SHARE_COMPAT}, {"DENYRD", OPEN_SHARE_DENYRD},
    {"DENYWR", OPEN_SHARE_DENYWR},     {"DENYRW", OPEN_SHARE_DENYRW},
};
constexpr Keyword CLOSE_KEYWORDS[] = {{"KEEP", CLOSE_KEEP}, {"DELETE", CLOSE_DELETE}};

constexpr int32_t SEQUENTIAL_FORMATTED_RECL = 1024;
constexpr int32_t SEQUENTIAL_OTHER_RECL = 65536;
constexpr int32_t BUFFER_SIZE_STEP = 512;
// The largest multiple of BUFFER_SIZE_STEP that fits in int32: 4194303 * 512.
constexpr int64_t BUFFER_SIZE_MAX = 2147483136;
// The int16 maximum, since a text length is stored in 16 bits.
constexpr int32_t LIST_LENGTH_MAX = 32767;

// The keyword code of a given specifier; a value that matches none raises code under
// statement kind 16.
template <size_t N>
int32_t checked_keyword(const TextArg& value, const Keyword (&table)[N], int32_t code) {
  // Unlike the executor's lookup, the value is not trimmed here, so a leading blank raises code.
  const int32_t found = keyword_code(table, value.text, value.length);
  if (found == -1) raise_error(code, StatementKind::NoStatement);
  return found;
}

// Appends the entries of an OPEN list.
class ListWriter {
 public:
  // Resetting length makes each build start writing at byte 0 of the list.
  explicit ListWriter(OpenList& list) : list_(list) { list_.length = 0; }
  void byte(uint8_t b) { list_.bytes[list_.length++] = b; }
  void small(OpenSpecifier code, int32_t value) {
    // A small entry keeps the code in bits 3 to 6 and the value in the low 3 bits: STATUS 7 with
    // value 4 gives 7*8+4 = 60. Codes up to 15 stay below OPEN_ENTRY_WIDE, which keeps small and
    // wide entries apart.
    byte(static_cast<uint8_t>(code * 8 + (value & 7)));
  }
  void integer(OpenSpecifier code, int32_t value) {
    // An integer entry sets the wide bit: RECL 5 gives 0x80 + 40 = 0xA8, then the 0x0C tag and
    // four value bytes.
    byte(static_cast<uint8_t>(OPEN_ENTRY_WIDE + code * 8));
    byte(OPEN_VALUE_INT);
    put(value);
  }
  void text(const TextArg& value) {
    byte(OPEN_VALUE_TEXT);
    put(static_cast<const void*>(value.text));
    byte(OPEN_TEXT_LENGTH);
    // A length above 32767 is recorded as 32767, and a negative one as 0.
    put(static_cast<int16_t>(std::clamp(value.length, 0, LIST_LENGTH_MAX)));
  }
  void text(OpenSpecifier code, const TextArg& value) {
    byte(static_cast<uint8_t>(OPEN_ENTRY_WIDE + code * 8));
    text(value);
  }
  template <typename T>
  void put(T value) {
    store<T>(list_.bytes + list_.length, value);
    // Advances past the stored value, for example by 4 for an int32.
    list_.length += static_cast<int32_t>(sizeof(T));
  }

 private:
  OpenList& list_;
};

// One entry of an OPEN list as read.
struct OpenEntry {
  int32_t code = 0;
  enum class Form { Small, Integer, Text } form = Form::Small;
  int32_t value = 0;
  // For a text entry, value holds the text's length.
  const char* text = nullptr;  // and value = its length
};

class ListReader {
 public:
  explicit ListReader(const uint8_t* list) : p_(list) {}
  uint8_t byte() { return *p_++; }
  template <typename T>
  T take() {
    const T v = load<T>(p_);
    p_ += sizeof(T);
    return v;
  }
  // A text value: the tag, the address, the length byte and the length.
  const char* text(int32_t& length) {
    // Skips the 0x28 text tag without checking it; the layout is assumed to be the one ListWriter
    // writes.
    ++p_;
    const auto* text = static_cast<const char*>(load_address(p_));
    // Skips the address and the 0x40 length tag that follows it.
    p_ += ADDRESS_SIZE + 1;
    length = take<int16_t>();
    return text;
  }
  // The next entry; false at the end of the list.
  bool next(OpenEntry& e) {
    const uint8_t b = byte();
    // Byte 0 ends the list, and a small entry with code 0 and value 0 would encode to the same
    // byte, so such an entry is never read.
    if (b == OPEN_END) return false;
    e = OpenEntry{};
    // A byte without the wide bit is the whole entry: 0x3C gives code 7 and value 4.
    if (!(b & OPEN_ENTRY_WIDE)) {
      e.code = b >> 3;
      e.value = b & 7;
      return true;
    }
    // 0xA8 gives code 5.
    e.code = (b - OPEN_ENTRY_WIDE) >> 3;
    // The tag is only looked at here: text() skips it itself, while the integer branch skips the
    // 0x0C tag on the next line.
    if (*p_ == OPEN_VALUE_TEXT) {
      e.form = OpenEntry::Form::Text;
      e.text = text(e.value);
    } else {
      ++p_;
      e.form = OpenEntry::Form::Integer;
      e.value = take<int32_t>();
    }
    return true;
  }

 private:
  const uint8_t* p_;
};

bool names_user(const TextArg& file) {
  const char* text = file.text;
  int32_t length = file.length;
  // After trimming, " user " becomes "user", which matches USER because letter case is ignored.
  trim_blanks(text, length);
  return length == 4 && matches_keyword(text, length, "USER");
}

// ---- The OPEN executor ----

// A text value of codes 1 to 7 is looked up in its specifier's table.
int32_t text_entry_value(const OpenEntry& e) {
  struct Table {
    const Keyword* keywords;
    size_t count;
    int32_t error;
  };
  const auto table = [](const auto& keywords, int32_t error) {
    return Table{keywords, std::size(keywords), error};
  };
  Table t{nullptr, 0, 41};  // a record length is no text
  switch (e.code) {
    case SPEC_ACCESS: t = table(ACCESS_KEYWORDS, 32); break;
    case SPEC_BLANK: t = table(BLANK_KEYWORDS, 33); break;
    case SPEC_FORM: t = table(FORM_KEYWORDS, 34); break;
    case SPEC_ACTION: t = table(ACTION_KEYWORDS, 31); break;
    case SPEC_SHARE: t = table(SHARE_KEYWORDS, 35); break;
    case SPEC_STATUS: t = table(STATUS_KEYWORDS, 30); break;
    default: break;
  }
  const char* text = e.text;
  int32_t length = e.value;
  // Unlike checked_keyword, the executor trims blanks first, so " OLD " matches OLD here.
  trim_blanks(text, length);
  const int32_t found = keyword_code(t.keywords, t.count, text, length);
  // The error is raised under the executing statement's kind, not under kind 16.
  if (found == -1) raise_error(t.error, exec_state.kind);
  return found;
}

void store_entry(OpenBlock& block, const OpenEntry& e) {
  const StatementKind kind = exec_state.kind;
  // MODE is also written under SPEC_ACTION, so either an ACTION or a MODE entry clears the flag
  // that run_open_list sets before reading the entries.
  if (e.code == SPEC_ACTION) connection_state.fallback_allowed = 0;
  switch (e.code) {
    case SPEC_RECL:
      // RECL must be a positive integer; a text value, zero or a negative value raises 41.
      if (e.form == OpenEntry::Form::Text || e.value <= 0) raise_error(41, kind);
      block.recl = e.value;
      break;
    case SPEC_ACCESS:
    case SPEC_BLANK:
    case SPEC_FORM:
    case SPEC_ACTION:
    case SPEC_SHARE:
    case SPEC_STATUS:
      block.byte(e.code) =
          static_cast<uint8_t>(e.form == OpenEntry::Form::Text ? text_entry_value(e) : e.value);
      break;
    case SPEC_BUFFER_SIZE:
      if (e.value > 0) {
        // Rounds up to a multiple of 512, using int64 so the addition cannot overflow: 1000 gives
        // (1000+511)/512 = 2, so 1024, and 2147483647 gives 4194304*512, which is held at
        // BUFFER_SIZE_MAX. A value of zero or less keeps the block's size.
        const int64_t rounded = (int64_t{e.value} + BUFFER_SIZE_STEP - 1) / BUFFER_SIZE_STEP;
        block.buffer_size =
            static_cast<int32_t>(std::min(rounded * BUFFER_SIZE_STEP, BUFFER_SIZE_MAX));
      }
      break;
    // A window focus entry raises 22, and a title entry raises 24.
    case SPEC_WINDOW_FOCUS: raise_error(22, kind);
    case SPEC_WINDOW_TITLE: raise_error(24, kind);
    case SPEC_POSITION: block.position = e.value; break;
    case SPEC_DELIM: block.delim = e.value; break;
    case SPEC_PAD: block.pad = e.value; break;
    case SPEC_CARRIAGE_CONTROL: block.carriage_control = e.value; break;
    default: break;  // code 0 and codes without meaning are skipped
  }
}

// Values outside a specifier's range can only come from a list made elsewhere.
void check_block(const OpenBlock& b) {
  const StatementKind kind = exec_state.kind;
  // Each bound is inclusive, and each specifier raises the same error number that text_entry_value
  // uses for it.
  if (b.status < OPEN_STATUS_NEW || b.status > OPEN_STATUS_REPLACE) raise_error(30, kind);
  if (b.action < OPEN_ACTION_READ || b.action > OPEN_ACTION_WRITE) raise_error(31, kind);
  if (b.access < OPEN_ACCESS_DIRECT || b.access > OPEN_ACCESS_APPEND) raise_error(32, kind);
  if (b.blank < OPEN_BLANK_NULL || b.blank > OPEN_BLANK_ZERO) raise_error(33, kind);
  if (b.form < OPEN_FORM_BINARY || b.form > OPEN_FORM_NOT_GIVEN) raise_error(34, kind);
  if (b.share < OPEN_SHARE_COMPAT || b.share > OPEN_SHARE_DENYWR) raise_error(35, kind);
}

// The access-form kind: direct or sequential, by form.
int32_t unit_kind(int32_t access, int32_t form) {
  // Every access other than DIRECT, APPEND included, counts as sequential, and every form other
  // than formatted or binary gives the unformatted kind.
  const bool direct = access == OPEN_ACCESS_DIRECT;
  switch (form) {
    case OPEN_FORM_FORMATTED: return direct ? KIND_FORMATTED_DIRECT : KIND_FORMATTED_SEQUENTIAL;
    case OPEN_FORM_BINARY: return direct ? KIND_BINARY_DIRECT : KIND_BINARY_SEQUENTIAL;
    default: return direct ? KIND_UNFORMATTED_DIRECT : KIND_UNFORMATTED_SEQUENTIAL;
  }
}

void run_open_list(const uint8_t* list) {
  ListReader reader(list);
  const uint8_t header = reader.byte();
  exec_state.err_branch = (header & OPEN_HDR_ERR_BRANCH) != 0;
  exec_state.end_branch = false;
  exec_state.kind = StatementKind::Open;
  exec_state.unit = nullptr;
  // The unit is read back as a signed 16-bit number.
  const int32_t n = reader.take<int16_t>();
  OpenBlock block;

  const bool named = (header & OPEN_HDR_FILE) != 0;
  if (named) {
    int32_t length = 0;
    const char* file = reader.text(length);
    set_file_name(file, length);
    // When the stored name comes out empty, ask_file_name is called with the unit number.
    if (error_state.name_buffer[0] == '\0') ask_file_name(n);
  } else {
    // Without a name: the file the number is connected to (the console for 0, 5 and 6),
    // else a new scratch file.
    const Unit* connected = lookup_unit(n);
    // The OPEN starts with no current unit, whatever the lookup left in exec_state.unit.
    exec_state.unit = nullptr;
    if (connected != nullptr) {
      set_file_name(connected->name, static_cast<int32_t>(std::strlen(connected->name)));
    } else {
      make_scratch_name();
    }
  }

  // Set before the entries are read, so that only an ACTION or MODE entry clears it.
  connection_state.fallback_allowed = 1;
  OpenEntry entry;
  while (reader.next(entry)) store_entry(block, entry);
  check_block(block);
  // APPEND is carried as sequential access with the append flag set, so unit_kind and the form
  // default below see a sequential file.
  if (block.access == OPEN_ACCESS_APPEND) {
    block.append = 1;
    block.access = OPEN_ACCESS_SEQUENTIAL;
  }
  // Follows the same default as build_open_list: sequential access gives formatted, other access
  // unformatted.
  if (block.form == OPEN_FORM_NOT_GIVEN) {
    block.form =
        block.access == OPEN_ACCESS_SEQUENTIAL ? OPEN_FORM_FORMATTED : OPEN_FORM_UNFORMATTED;
  }
  // Without a name the file is always a scratch file, whatever STATUS said; with a name, SCRATCH
  // raises 27.
  if (!named) {
    block.status = OPEN_STATUS_SCRATCH;
  } else if (block.status == OPEN_STATUS_SCRATCH) {
    raise_error(27, exec_state.kind);
  }
  block.kind = unit_kind(block.access, block.form);
  // For example, RECL=80 on a formatted direct file becomes 82.
  if (block.kind == KIND_FORMATTED_DIRECT) block.recl += 2;  // room for CR LF
  connect_unit(n, block);
}

void dump_value(std::string& out, const OpenEntry& e) {
  if (e.form == OpenEntry::Form::Text) {
    out += '\'';
    // A negative text length prints as empty apostrophes.
    out.append(e.text, static_cast<size_t>(std::max(e.value, 0)));
    out += '\'';
  } else {
    out += std::to_string(e.value);
  }
}

const char* specifier_name(int32_t code) {
  static constexpr const char* NAMES[16] = {
      "code0",  "access", "blank", "form",     "action", "recl",  "share", "status",
      "buffer", "focus",  "title", "position", "code12", "delim", "pad",   "cc"};
  // Entries are printed by code, so code 12, which has no specifier, shows as "code12".
  return code >= 0 && code < 16 ? NAMES[code] : "code?";
}

}  // namespace

void build_open_list(const OpenArgs& a, OpenList& list) {
  ListWriter out(list);
  // UNIT16 is always set: with a file and flags 0 the header is 0x24, shown as "hdr=24".
  out.byte(static_cast<uint8_t>(OPEN_HDR_UNIT16 | (a.file.given() ? OPEN_HDR_FILE : 0) |
                                (a.flags != 0 ? OPEN_HDR_ERR_BRANCH : 0)));
  // Narrowed to 16 bits; io_open has already limited the unit to between -32767 and 32767.
  out.put(static_cast<int16_t>(a.unit));
  if (a.file.given()) out.text(a.file);

  // Without STATUS, a named file gets UNKNOWN and an unnamed one gets SCRATCH.
  const int32_t status = a.status.given() ? checked_keyword(a.status, STATUS_KEYWORDS, 30)
                         : a.file.given() ? OPEN_STATUS_UNKNOWN
                                          : OPEN_STATUS_SCRATCH;
  out.small(SPEC_STATUS, status);
  const int32_t position =
      a.position.given() ? checked_keyword(a.position, POSITION_KEYWORDS, 208) : OPEN_POSITION_ASIS;
  out.small(SPEC_POSITION, position);
  // Kept outside the encoded bytes so open_statement can rewind after the unit is connected.
  list.position = position;
  int32_t access =
      a.access.given() ? checked_keyword(a.access, ACCESS_KEYWORDS, 32) : OPEN_ACCESS_SEQUENTIAL;
  // A sequential file positioned at its end is appended to, whether the access was
  // given or not: otherwise its first WRITE would cut what it is to be appended to.
  if (position == OPEN_POSITION_APPEND && access == OPEN_ACCESS_SEQUENTIAL) {
    access = OPEN_ACCESS_APPEND;
  }
  out.small(SPEC_ACCESS, access);
  const bool sequential = access != OPEN_ACCESS_DIRECT;
  const int32_t form = a.form.given() ? checked_keyword(a.form, FORM_KEYWORDS, 34)
                       : sequential   ? OPEN_FORM_FORMATTED
                                      : OPEN_FORM_UNFORMATTED;
  out.small(SPEC_FORM, form);
  // A given RECL is passed on as it is. Without RECL, a sequential file gets 1024 when formatted
  // and 65536 otherwise, while a direct file raises 37. A RECL of 0 writes no entry, so the
  // executor keeps its own value.
  int32_t recl = 0;
  if (a.recl != nullptr) {
    recl = *a.recl;
  } else if (sequential) {
    recl = form == OPEN_FORM_FORMATTED ? SEQUENTIAL_FORMATTED_RECL : SEQUENTIAL_OTHER_RECL;
  } else {
    raise_error(37, StatementKind::NoStatement);
  }
  if (recl != 0) out.integer(SPEC_RECL, recl);
  out.small(SPEC_BLANK,
            a.blank.given() ? checked_keyword(a.blank, BLANK_KEYWORDS, 33) : OPEN_BLANK_NULL);
  // MODE is written later under the same code, and store_entry keeps the last value it reads, so
  // MODE wins when both are given.
  if (a.action.given()) out.small(SPEC_ACTION, checked_keyword(a.action, ACTION_KEYWORDS, 209));
  int32_t delim = OPEN_DELIM_NONE;
  if (a.delim.given()) {
    // DELIM on an unformatted file raises 210 before its value is checked; a binary form is not
    // refused here.
    if (form == OPEN_FORM_UNFORMATTED) raise_error(210, StatementKind::NoStatement);
    delim = checked_keyword(a.delim, DELIM_KEYWORDS, 211);
  }
  out.small(SPEC_DELIM, delim);
  int32_t pad = 1;
  if (a.pad.given()) {
    if (form == OPEN_FORM_UNFORMATTED) raise_error(212, StatementKind::NoStatement);
    pad = checked_keyword(a.pad, PAD_KEYWORDS, 213);
  }
  out.small(SPEC_PAD, pad);
  // Any value is written, and the executor ignores one of zero or less.
  if (a.buffer_size != nullptr) out.integer(SPEC_BUFFER_SIZE, *a.buffer_size);
  if (a.carriage_control.given()) {
    out.small(SPEC_CARRIAGE_CONTROL,
              checked_keyword(a.carriage_control, CARRIAGE_CONTROL_KEYWORDS, 214));
  }
  if (a.window_focus != nullptr) out.integer(SPEC_WINDOW_FOCUS, *a.window_focus);
  if (a.mode.given()) out.small(SPEC_ACTION, checked_keyword(a.mode, MODE_KEYWORDS, 31));
  if (a.share.given()) out.small(SPEC_SHARE, checked_keyword(a.share, SHARE_KEYWORDS, 35));
  if (a.title.given()) out.text(SPEC_WINDOW_TITLE, a.title);
  out.byte(OPEN_END);

  // The file is deleted on close for a scratch status, or when no STATUS was given and the name is
  // USER.
  const bool deleted = status == OPEN_STATUS_SCRATCH || (!a.status.given() && names_user(a.file));
  // The default disposition is recorded when the list is built, and CLOSE uses it when it gets no
  // STATUS.
  statement_state.close_disposition = deleted ? CLOSE_DELETE : CLOSE_KEEP;
}

int32_t open_unit(const uint8_t* list) {
  RecoveryPoint recovery;
  try {
    run_open_list(list);
    return 0;
  } catch (const StatementUnwind& unwind) {
    return unwind.status;
  }
}

int32_t open_statement(const OpenArgs& args) {
  rtlib_ready_for_statement();
  // Between the item calls of a READ its unit must stay as it is.
  if (statement_state.read_open) return refuse_inside_statement(args.flags != 0);
  RecoveryPoint recovery;
  exec_state.unit = nullptr;
  exec_state.end_branch = false;
  exec_state.err_branch = args.flags != 0;
  int32_t status = 0;
  try {
    OpenList list;
    build_open_list(args, list);
    // Cleared while the unit is connected and set back to 1 at the end, both on success and after
    // an error.
    statement_state.in_transfer = 0;
    status = open_unit(list.bytes);
    // The unit is rewound only after a successful connect, under the REWIND kind so that its
    // errors are reported as a REWIND.
    if (status == 0 && list.position == OPEN_POSITION_REWIND) {
      exec_state.kind = StatementKind::Rewind;
      rewind_unit();
    }
  } catch (const StatementUnwind& unwind) {
    // This catches errors from build_open_list (kind 16) and from the rewind; open_unit catches
    // its own errors.
    status = unwind.status;
  }
  statement_state.in_transfer = 1;
  statement_state.io_status = status;
  return status;
}

std::string dump_open_list(const uint8_t* list) {
  ListReader reader(list);
  char head[16];
  const uint8_t header = reader.byte();
  // The header is printed as two hex digits, for example hdr=24.
  std::snprintf(head, sizeof head, "hdr=%02x", header);
  std::string out = head;
  out += " unit=" + std::to_string(reader.take<int16_t>());
  if (header & OPEN_HDR_FILE) {
    OpenEntry file;
    file.form = OpenEntry::Form::Text;
    file.text = reader.text(file.value);
    out += " file=";
    dump_value(out, file);
  }
  OpenEntry e;
  while (reader.next(e)) {
    out += std::string(" ") + specifier_name(e.code) + "=";
    dump_value(out, e);
  }
  return out + " end";
}

}  // namespace rtlib

extern "C" {

int32_t io_open(int32_t unit, const char* file, int32_t file_len, const char* status,
                int32_t status_len, const char* access, int32_t access_len, const char* form,
                int32_t form_len, const int32_t* recl, const char* blank, int32_t blank_len,
                const char* position, int32_t position_len, const char* action, int32_t action_len,
                const char* delim, int32_t delim_len, const char* pad, int32_t pad_len,
                const int32_t* buffer_size, const char* carriage_control,
                int32_t carriage_control_len, const int32_t* window_focus, const char* mode,
                int32_t mode_len, const char* share, int32_t share_len, const char* title,
                int32_t title_len, int32_t flags) {
  using namespace rtlib;
  // A unit number out of range gives its status without a report.
  if (unit > 32767 || unit < -32767) {
    // The status is stored in io_status here as well, as at every other exit.
    statement_state.io_status = error_number(40);
    return statement_state.io_status;
  }
  OpenArgs args;
  args.unit = unit;
  // A null text pointer marks a specifier as absent; each length is passed on unchanged.
  args.file = {file, file_len};
  args.status = {status, status_len};
  args.access = {access, access_len};
  args.form = {form, form_len};
  args.recl = recl;
  args.blank = {blank, blank_len};
  args.position = {position, position_len};
  args.action = {action, action_len};
  args.delim = {delim, delim_len};
  args.pad = {pad, pad_len};
  args.buffer_size = buffer_size;
  args.carriage_control = {carriage_control, carriage_control_len};
  args.window_focus = window_focus;
  args.mode = {mode, mode_len};
  args.share = {share, share_len};
  args.title = {title, title_len};
  args.flags = flags;
  return open_statement(args);
}

int32_t io_close(int32_t unit, const char* status, int32_t status_len, int32_t flags) {
  using namespace rtlib;
  rtlib_ready_for_statement();
  // Only bit 0 of flags selects the error branch here, while io_open uses any nonzero flags.
  if (statement_state.read_open) return refuse_inside_statement((flags & 1) != 0);
  RecoveryPoint recovery;
  exec_state.unit = nullptr;
  exec_state.end_branch = false;
  exec_state.err_branch = (flags & 1) != 0;
  int32_t result = 0;
  try {
    // Unlike io_open, an out-of-range unit is raised here, so it goes through the error branch and
    // the status.
    if (unit > 32767 || unit < -32767) raise_error(40, StatementKind::NoStatement);
    const int32_t disposition = status != nullptr
                                    ? checked_keyword({status, status_len}, CLOSE_KEYWORDS, 30)
                                    : CLOSE_RECORDED;
    exec_state.kind = StatementKind::Close;
    statement_state.in_transfer = 0;
    // Closing a unit that is not connected does nothing and returns 0.
    if (lookup_unit(unit) != nullptr) close_unit(unit, disposition, 0);
  } catch (const StatementUnwind& unwind) {
    result = unwind.status;
  }
  statement_state.in_transfer = 1;
  statement_state.io_status = result;
  return result;
}

}  // extern "C"
