// File connection: device names, the check that a file is not held by another unit,
// opening with the status rules and the read-only and write-only fallback, reconnection,
// closing with its dispositions, the implicit connection and the file-name prompt.
#include "rtlib/io/connection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "rtlib/io/executor.h"
#include "rtlib/io/handles.h"
#include "rtlib/io/keywords.h"
#include "rtlib/io/records.h"
#include "rtlib/io/statement_builder.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/services/errors.h"
#include "rtlib/services/startup.h"

namespace rtlib {

ConnectionState connection_state;

uint8_t& OpenBlock::byte(int32_t code) {
  switch (code) {
    case 1: return access;
    case 2: return blank;
    case 3: return form;
    case 4: return action;
    case 5: return code5;
    case 6: return share;
    case 7: return status;
    default: return code0;
  }
}

namespace {

constexpr int32_t NAME_MAX_LENGTH = NAME_BUFFER_SIZE - 1;  // 259 characters and the NUL
constexpr int32_t PROMPT_LINE_MAX = 260;
// A typed line longer than the prompt read is dropped up to its line end, but no further
// than a terminal line can reach.
constexpr int32_t PROMPT_DRAIN_MAX = 4096;
constexpr char CONSOLE_NAME[] = "CON";
constexpr char NULL_DEVICE[] = "/dev/null";
constexpr char SCRATCH_TEMPLATE[] = "ZZXXXXXX";
constexpr char CTRL_Z = 0x1A;

// The DeviceTable, in its order of search.
constexpr Keyword DEVICE_TABLE[] = {
    {"CON", DEVICE_CON},      {"USER", DEVICE_USER},    {"PRN", DEVICE_PRINTER},
    {"COM1", DEVICE_SERIAL},  {"COM2", DEVICE_PRINTER}, {"COM3", DEVICE_PRINTER},
    {"COM4", DEVICE_PRINTER}, {"LPT1", DEVICE_PRINTER}, {"LPT2", DEVICE_PRINTER},
    {"LPT3", DEVICE_PRINTER}, {"LPT4", DEVICE_PRINTER}, {"NUL", DEVICE_NUL},
    {"AUX", DEVICE_SERIAL},   {"ERR", DEVICE_ERR},      {"LINE", DEVICE_SERIAL},
};

[[noreturn]] void raise(int32_t code) { raise_error(code, exec_state.kind); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_text_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (upper(*a) != upper(*b)) return false;
  }
  return *a == *b;
}

// The error that a failed open raises, by last_errno. An error outside the designed list
// (a full disk while creating, for one) is "OPEN or CLOSE failed".
int32_t open_error_code(int32_t last_errno) {
  switch (last_errno) {
    case HERR_NO_FILE: return 62;
    case HERR_ACCESS: return 60;
    case HERR_EXISTS: return 61;
    case HERR_INVALID: return 58;
    case HERR_TOO_MANY: return 63;
    default: return 114;
  }
}

// ---- The file-name prompt ----

[[noreturn]] void end_of_prompt_input() {
  std::snprintf(error_state.name_buffer, NAME_BUFFER_SIZE, "%s", CONSOLE_NAME);
  mark_end_of_file();
  raise(73);
}

// One raw read of a terminal line; its line end is dropped, and so is the rest of a line
// longer than the read.
int32_t read_typed_line(char* line) {
  const int32_t n = raw_read(0, line, PROMPT_LINE_MAX);
  if (n <= 0) end_of_prompt_input();
  int32_t length = n;
  const bool whole_line = line[length - 1] == '\n';
  if (whole_line) {
    --length;
  } else if (std::memchr(line, '\0', static_cast<size_t>(n)) == nullptr) {
    char rest[PROMPT_LINE_MAX];
    for (int32_t drained = 0; drained < PROMPT_DRAIN_MAX;) {
      const int32_t more = raw_read(0, rest, PROMPT_LINE_MAX);
      if (more <= 0 || rest[more - 1] == '\n') break;
      drained += more;
    }
  }
  if (length > 0 && line[length - 1] == '\r') --length;
  // Ctrl-Z and Enter is the end of the console input; what stands before it is lost.
  if (whole_line && length > 0 && line[length - 1] == CTRL_Z) end_of_prompt_input();
  return length;
}

// A line of redirected input, taken through the console unit so that the lines after it
// stay for the program's READs: bytes up to CR or LF, the rest of a long line skipped.
int32_t read_redirected_line(char* line) {
  Unit* console = unit_table.unit[CONSOLE_SLOT];
  if (unit_table.unit[SECOND_CONSOLE_SLOT] == nullptr) console->handle = 0;
  Unit* const saved = exec_state.unit;
  exec_state.unit = console;
  std::snprintf(error_state.name_buffer, NAME_BUFFER_SIZE, "%s", CONSOLE_NAME);
  int32_t length = 0;
  for (;;) {
    const int c = next_char();
    if (c == '\n') break;
    if (c == '\r') {
      if (next_char() != '\n') step_back();
      break;
    }
    if (c == '\0') raise(58);
    if (length < PROMPT_LINE_MAX) line[length++] = static_cast<char>(c);
  }
  exec_state.unit = saved;
  return length;
}

// A console output line still open is ended before the prompt; the console stays in
// output mode, so its next record again starts on a line of its own.
void end_line_before_prompt() {
  const Unit* out = console_output_unit();
  if (out != nullptr && (out->flags & UNIT_OUTPUT_MODE)) raw_write(1, "\r\n", 2);
}

void show_prompt(int32_t n) {
  char text[96];
  const int length = std::snprintf(
      text, sizeof text, "File name missing or blank - please enter file name\r\nUNIT %d? ",
      static_cast<int>(n));
  raw_write(1, text, length);
}

// ---- Connecting ----

// Whether unit u is connected to the file or device now in name_buffer.
bool holds_same_file(const Unit* u, DeviceCode device, const FileIdentity* identity) {
  if (device != DEVICE_NONE) return same_text_ignoring_case(u->name, error_state.name_buffer);
  FileIdentity held{};
  return identity != nullptr && u->handle >= 3 && handle_identity(u->handle, &held) == 0 &&
         held == *identity;
}

// The slot (1 to 61) in which number n is connected, or 0.
int32_t slot_of_number(int32_t n) {
  for (int32_t slot = FIRST_FILE_SLOT; slot <= LAST_FILE_SLOT; ++slot) {
    if (unit_table.unit[slot] != nullptr && unit_table.number[slot] == n) return slot;
  }
  return 0;
}

// Reconnecting a unit to its own file changes only these settings.
void update_settings(Unit* u, const OpenBlock& block) {
  if (block.blank == OPEN_BLANK_ZERO) {
    u->flags |= UNIT_BLANK_ZERO;
  } else {
    u->flags &= ~UNIT_BLANK_ZERO;
  }
  u->xflags &= ~(X_DELIM_QUOTE | X_DELIM_APOSTROPHE | X_PAD | X_COLUMN_ONE | X_LIST_CC);
  if (block.delim == OPEN_DELIM_QUOTE) u->xflags |= X_DELIM_QUOTE;
  if (block.delim == OPEN_DELIM_APOSTROPHE) u->xflags |= X_DELIM_APOSTROPHE;
  if (block.pad == 1) u->xflags |= X_PAD;
  const bool console_kind = u->kind == KIND_INTERNAL || u->kind == KIND_TERMINAL;
  u->xflags |= (!console_kind || block.carriage_control == OPEN_CC_LIST) ? X_LIST_CC : X_COLUMN_ONE;
}

// The settings of a new connection that OPEN's position, delimiter, pad and carriage
// control give.
void apply_open_modes(Unit* u, const OpenBlock& block) {
  u->xflags &= ~(X_DELIMITED_VALUE | X_POSITION_1 | X_POSITION_2 | X_DELIM_QUOTE |
                 X_DELIM_APOSTROPHE | X_PAD);
  switch (block.position) {
    case OPEN_POSITION_ASIS: u->xflags |= X_POSITION_2; break;
    case OPEN_POSITION_REWIND: u->xflags |= X_POSITION_1; break;
    case OPEN_POSITION_APPEND: u->xflags |= X_POSITION_1 | X_POSITION_2; break;
    default: break;
  }
  if (block.delim == OPEN_DELIM_QUOTE) u->xflags |= X_DELIM_QUOTE;
  if (block.delim == OPEN_DELIM_APOSTROPHE) u->xflags |= X_DELIM_APOSTROPHE;
  if (block.pad == 1) u->xflags |= X_PAD;
  if (block.carriage_control == OPEN_CC_COLUMN_ONE) {
    u->xflags = (u->xflags | X_COLUMN_ONE) & ~X_LIST_CC;
  } else if (block.carriage_control == OPEN_CC_LIST) {
    u->xflags = (u->xflags | X_LIST_CC) & ~X_COLUMN_ONE;
  }
}

// A unit being connected: until it is entered in the table, a failure closes its handle,
// deletes a file that this connection created, and frees it.
class PendingUnit {
 public:
  explicit PendingUnit(Unit* unit) : unit_(unit) {}
  ~PendingUnit() { discard(); }
  PendingUnit(const PendingUnit&) = delete;
  PendingUnit& operator=(const PendingUnit&) = delete;

  Unit* get() const { return unit_; }
  void created() { created_ = true; }
  void discard() {
    if (unit_ == nullptr) return;
    if (unit_->handle >= 3) {
      file_close(unit_->handle);
      if (created_) file_delete(unit_->name);
    }
    free_unit(unit_);
    unit_ = nullptr;
  }
  Unit* release() {
    Unit* unit = unit_;
    unit_ = nullptr;
    return unit;
  }

 private:
  Unit* unit_;
  bool created_ = false;
};

int32_t open_access(int32_t action) {
  switch (action) {
    case OPEN_ACTION_READ: return OPEN_READ;
    case OPEN_ACTION_WRITE: return OPEN_WRITE;
    default: return OPEN_READWRITE;
  }
}

int32_t open_sharing(int32_t share) {
  switch (share) {
    case OPEN_SHARE_COMPAT: return SHARE_COMPAT;
    case OPEN_SHARE_DENYRD: return SHARE_DENYRD;
    case OPEN_SHARE_DENYRW: return SHARE_DENYRW;
    case OPEN_SHARE_DENYWR: return SHARE_DENYWR;
    default: return SHARE_DENYNONE;
  }
}

// Appending: the file position goes to the end, and the last bytes of the file (up to a
// buffer full) come into the buffer, so that the first WRITE goes on after them.
void position_at_end(Unit* u) {
  const auto end = file_seek(u->handle, 0, SEEK_FROM_END);
  if (end < 0) return;
  u->file_offset = end;
  if (u->action == OPEN_ACTION_WRITE || end == 0) return;
  const decltype(end) tail = std::min<decltype(end)>(end, u->record_capacity);
  if (file_seek(u->handle, end - tail, SEEK_FROM_START) < 0) return;
  const int32_t n = file_read(u->handle, u->record, static_cast<int32_t>(tail));
  file_seek(u->handle, 0, SEEK_FROM_END);
  if (n > 0) {
    u->pos = n;
    u->last = n - 1;
  }
}

// Opens the file of a new unit by the block's status, action and sharing.
void open_file(PendingUnit& pending, const OpenBlock& block, DeviceCode device) {
  Unit* u = pending.get();
  if (device == DEVICE_PRINTER || device == DEVICE_SERIAL) {
    handle_errors.last_errno = HERR_NO_FILE;  // no such device on this platform
    pending.discard();
    raise(62);
  }
  const char* path = device == DEVICE_NUL ? NULL_DEVICE : u->name;
  int32_t status = block.status;
  switch (status) {
    case OPEN_STATUS_SCRATCH:
      u->flags |= UNIT_DELETE;
      status = OPEN_STATUS_NEW;
      break;
    case OPEN_STATUS_UNKNOWN:
      status = file_exists(path, 0) != 0 ? OPEN_STATUS_NEW : OPEN_STATUS_OLD;
      break;
    case OPEN_STATUS_REPLACE:
      file_delete(path);
      status = OPEN_STATUS_NEW;
      break;
    default: break;
  }
  const int32_t creation = (status == OPEN_STATUS_NEW ? OPEN_NEW : 0) | OPEN_BINARY;
  const int32_t share = open_sharing(block.share);
  int32_t action = block.action;
  int32_t handle = file_open(path, open_access(action) | creation, share, 0);
  if (handle < 0 && connection_state.fallback_allowed == 1) {
    for (const int32_t retry : {OPEN_ACTION_READ, OPEN_ACTION_WRITE}) {
      action = retry;
      handle = file_open(path, open_access(action) | creation, share, 0);
      if (handle >= 0) break;
    }
  }
  if (handle < 0) {
    const int32_t code = open_error_code(handle_errors.last_errno);
    pending.discard();
    raise(code);
  }
  u->handle = handle;
  if (status == OPEN_STATUS_NEW) {
    u->flags |= UNIT_OUTPUT_MODE;  // nothing to cut at the first WRITE
    pending.created();
  }
  u->action = action;
  u->share = block.share;
  u->recl = block.recl;
  // A formatted sequential file moves its buffers to and from the disk in large blocks;
  // the unit's buffer, and all that depends on its size, stays as it is.
  if (u->kind == KIND_FORMATTED_SEQUENTIAL && !process_state.unbuffered &&
      !file_is_device(handle) && !file_is_pipe(handle)) {
    file_set_block(handle, TRANSFER_BLOCK_SIZE);  // without memory: unbuffered
  }
  if (block.append == 1) position_at_end(u);
  if (block.blank == OPEN_BLANK_ZERO) u->flags |= UNIT_BLANK_ZERO;
}

// Frees the slot in which number n is connected and its unit; nothing keeps pointing at
// the unit afterwards.
void free_slot_of(int32_t n) {
  const int32_t slot = n == NO_UNIT_NUMBER ? 0 : slot_of_number(n);
  if (slot == 0) return;
  Unit* u = unit_table.unit[slot];
  if (exec_state.unit == u) exec_state.unit = nullptr;
  free_unit(u);  // the record layer forgets it too
  unit_table.unit[slot] = nullptr;
  unit_table.number[slot] = NO_UNIT_NUMBER;
}

// Writes what is pending on a unit in output mode before it is closed.
void finish_output(Unit* u, int32_t disposition) {
  if (u->kind == KIND_TERMINAL) {
    end_console_line(u);
    return;
  }
  if (disposition == CLOSE_DELETE) return;
  // A WRITE whose error ended the program may have left the position before the buffer.
  settle_failed_output(*u);
  // A nonadvancing record left open gets its line end, and the file ends after it.
  if (u->kind == KIND_FORMATTED_SEQUENTIAL && (u->xflags & X_NONADVANCE) &&
      !(u->flags & UNIT_EOF) && !error_state.exit_in_progress) {
    record_state.pending_blanks = 0;
    put_chars(2, "\r\n");
    begin_writing();
  }
  end_writing();
}

// However closing ends, the handle is closed and the slot freed.
class Disconnection {
 public:
  Disconnection(int32_t n, Unit* unit) : n_(n), unit_(unit) {}
  ~Disconnection() {
    if (unit_ == nullptr) return;
    close_handle();
    free_slot_of(n_);
  }
  Disconnection(const Disconnection&) = delete;
  Disconnection& operator=(const Disconnection&) = delete;

  // Answers file_close's result (0 for the standard handles, which stay open).
  int32_t close_handle() {
    if (unit_->handle < 3) return 0;
    const int32_t result = file_close(unit_->handle);
    unit_->handle = -1;
    return result;
  }
  void done() {
    free_slot_of(n_);
    unit_ = nullptr;
  }

 private:
  int32_t n_;
  Unit* unit_;
};

}  // namespace

DeviceCode device_of(const char* name) {
  const char* dot = std::strrchr(name, '.');
  const auto length = static_cast<int32_t>(dot != nullptr ? dot - name : std::strlen(name));
  if (length != 3 && length != 4) return DEVICE_NONE;
  const int32_t code = keyword_code(DEVICE_TABLE, name, length);
  if (code == -1) return DEVICE_NONE;
  // err.txt, lpt1.log, user.dat: a file with an extension, not a device.
  if (dot != nullptr && dot[1] != '\0' && std::strchr("EeLlUu", name[0]) != nullptr) {
    return DEVICE_NONE;
  }
  return static_cast<DeviceCode>(code);
}

void connect_unit(int32_t n, OpenBlock block) {
  char* name = error_state.name_buffer;
  // Console records gathered so far go out before any file is opened (an appending unit
  // takes the end of a file that may be standard output); a failure of theirs is theirs.
  settle_console_output();
  if (n == NO_UNIT_NUMBER) raise(40);
  if (same_text_ignoring_case(name, "USER")) std::snprintf(name, NAME_BUFFER_SIZE, "CON");

  DeviceCode device = device_of(name);
  if (device != DEVICE_NONE) {
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    if (device == DEVICE_USER) device = DEVICE_CON;
    if (block.kind == KIND_FORMATTED_SEQUENTIAL) {
      block.kind = KIND_TERMINAL;
      block.buffer_size = CONSOLE_BUFFER_SIZE;
      block.status = OPEN_STATUS_OLD;
    } else if (block.kind == KIND_BINARY_SEQUENTIAL) {
      block.status = OPEN_STATUS_OLD;
    } else {
      raise(13);
    }
  }

  // A file or device that another number holds cannot be connected again.
  FileIdentity identity{};
  const bool identified = device == DEVICE_NONE && file_identity(name, &identity) == 0;
  const FileIdentity* id = identified ? &identity : nullptr;
  for (int32_t slot = FIRST_FILE_SLOT; slot <= LAST_FILE_SLOT; ++slot) {
    const Unit* u = unit_table.unit[slot];
    if (u != nullptr && unit_table.number[slot] != n && device != DEVICE_NUL &&
        holds_same_file(u, device, id)) {
      raise(59);
    }
  }

  // A number already connected: to the same file only its settings change; to another
  // file it is closed first.
  if (const int32_t own = slot_of_number(n); own != 0) {
    Unit* u = unit_table.unit[own];
    exec_state.unit = u;
    exec_state.slot = own;
    if (holds_same_file(u, device, id)) {
      if (u->kind != block.kind) raise(20);
      update_settings(u, block);
      return;
    }
    close_unit(n, CLOSE_DEFAULT, 1);
  }

  PendingUnit pending(allocate_unit(block.buffer_size));
  Unit* u = pending.get();
  set_unit_name(u, name);
  u->kind = block.kind;
  u->close_disposition = statement_state.close_disposition;
  const bool console_kind = u->kind == KIND_INTERNAL || u->kind == KIND_TERMINAL;
  u->xflags = console_kind ? X_COLUMN_ONE : X_LIST_CC;
  if (device == DEVICE_CON || device == DEVICE_ERR) {
    u->handle = device == DEVICE_CON ? 1 : 2;
    if (block.blank == OPEN_BLANK_ZERO) u->flags |= UNIT_BLANK_ZERO;
    if (device == DEVICE_CON && u->kind == KIND_TERMINAL) {
      u->flags |= UNIT_ON_CONSOLE;  // its number is served by the console units
      if (block.blank == OPEN_BLANK_ZERO) unit_table.unit[CONSOLE_SLOT]->flags |= UNIT_BLANK_ZERO;
    }
  } else {
    open_file(pending, block, device);
  }
  apply_open_modes(u, block);

  const int32_t slot = free_file_slot();
  if (slot == 0) {
    pending.discard();
    raise(64);
  }
  unit_table.number[slot] = n;
  unit_table.unit[slot] = pending.release();
  exec_state.unit = u;
  exec_state.slot = slot;
}

void close_unit(int32_t n, int32_t disposition, int32_t /*flag*/) {
  Unit* unit = exec_state.unit;
  if (unit == nullptr) return;
  if (disposition == CLOSE_RECORDED) disposition = unit->close_disposition;
  if (disposition != CLOSE_DELETE && disposition != CLOSE_KEEP) {
    disposition = (unit->flags & UNIT_DELETE) ? CLOSE_DELETE : CLOSE_KEEP;
  }
  // Handles 0, 1 and 2 stay with the process: their units are neither kept nor deleted;
  // nor is a device (the null device) ever deleted.
  const bool file = unit->handle >= 3 && device_of(unit->name) == DEVICE_NONE;
  // Console records gathered before a CLOSE go out first; the exit routine writes them
  // after the units, since the console's failure would otherwise leave them unclosed.
  if (unit->handle >= 2 && !error_state.exit_in_progress) settle_console_output();
  // A scratch file cannot be kept; the unit stays connected as it was.
  if (file && disposition == CLOSE_KEEP && (unit->flags & UNIT_DELETE)) raise(26);

  Disconnection disconnection(n, unit);
  if (unit->flags & UNIT_OUTPUT_MODE) finish_output(unit, disposition);
  // A file system that reports a lost write only when the file is closed: a failed write.
  if (disconnection.close_handle() != 0 && disposition != CLOSE_DELETE) {
    const int32_t code = write_error_code(handle_errors.write_error);
    if (code != 0) raise_error(code, exec_state.kind, std::strerror(handle_errors.write_error));
  }
  bool delete_refused = false;
  if (file && disposition == CLOSE_DELETE && file_delete(unit->name) == -1 &&
      handle_errors.last_errno == HERR_ACCESS) {
    delete_refused = true;
    std::snprintf(error_state.name_buffer, NAME_BUFFER_SIZE, "%s", unit->name);
  }
  disconnection.done();
  if (delete_refused) raise(50);
}

void connect_implicitly(int32_t n, int32_t kind, int32_t status) {
  ask_file_name(n);
  OpenBlock block;
  block.kind = kind;
  block.status = static_cast<uint8_t>(status);
  connection_state.fallback_allowed = 1;
  // An implicitly connected file is kept when it is closed without a disposition.
  const int32_t recorded = statement_state.close_disposition;
  statement_state.close_disposition = CLOSE_KEEP;
  connect_unit(n, block);
  statement_state.close_disposition = recorded;
}

void ask_file_name(int32_t n) {
  error_state.name_buffer[0] = '\0';
  ProcessState& process = process_state;
  if (process.argv != nullptr && process.next_argument < process.argc) {
    const char* argument = process.argv[process.next_argument++];
    set_file_name(argument, static_cast<int32_t>(std::strlen(argument)));
  }
  if (error_state.name_buffer[0] != '\0') return;
  end_line_before_prompt();
  while (error_state.name_buffer[0] == '\0') {
    show_prompt(n);
    char line[PROMPT_LINE_MAX];
    const int32_t length = file_is_device(0) ? read_typed_line(line) : read_redirected_line(line);
    set_file_name(line, length);
  }
}

void set_file_name(const char* text, int32_t length) {
  length = std::clamp(length, 0, NAME_MAX_LENGTH);
  if (text == nullptr) length = 0;
  trim_blanks(text, length);
  // A NUL inside a name cannot reach the file system: the name is invalid.
  if (length > 0 && std::memchr(text, '\0', static_cast<size_t>(length)) != nullptr) raise(58);
  if (length > 0) std::memcpy(error_state.name_buffer, text, static_cast<size_t>(length));
  error_state.name_buffer[length] = '\0';
}

void make_scratch_name() {
  std::snprintf(error_state.name_buffer, NAME_BUFFER_SIZE, "%s", SCRATCH_TEMPLATE);
  if (file_temp_name(error_state.name_buffer) != 0) raise(93);
}

void rewind_unit() {
  Unit* u = exec_state.unit;
  if (u == nullptr || u->handle < 3 || u->kind == KIND_TERMINAL) return;
  if (u->flags & UNIT_OUTPUT_MODE) end_writing();
  file_seek(u->handle, 0, SEEK_FROM_START);
  record_state.forget(u);  // nothing read ahead or held back survives the rewind
  u->file_offset = 0;
  u->pos = 0;
  u->last = -1;
  u->flags &= ~(UNIT_EOF | UNIT_OUTPUT_MODE | UNIT_DIRTY);
}

}  // namespace rtlib
