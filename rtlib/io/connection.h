// File connection: connecting unit numbers to files and devices, and closing them.
//
// The OPEN statement (open_statement.h) fills an OpenBlock and calls connect_unit; the
// executor's implicit connection of an unconnected number calls connect_implicitly; the
// exit routine and CLOSE call close_unit.
#pragma once

#include <cstdint>

namespace rtlib {

// Values of the OPEN specifiers as an OpenBlock holds them.
enum OpenAccess : uint8_t {
  OPEN_ACCESS_DIRECT = 1,
  OPEN_ACCESS_SEQUENTIAL = 2,
  OPEN_ACCESS_APPEND = 3
};
enum OpenBlank : uint8_t { OPEN_BLANK_NULL = 1, OPEN_BLANK_ZERO = 2 };
enum OpenForm : uint8_t {
  OPEN_FORM_BINARY = 1,
  OPEN_FORM_FORMATTED = 2,
  OPEN_FORM_UNFORMATTED = 3,
  OPEN_FORM_NOT_GIVEN = 4,
};
enum OpenAction : uint8_t {
  OPEN_ACTION_READ = 1,
  OPEN_ACTION_READWRITE = 2,
  OPEN_ACTION_WRITE = 3
};
enum OpenShare : uint8_t {
  OPEN_SHARE_COMPAT = 1,
  OPEN_SHARE_DENYNONE = 2,
  OPEN_SHARE_DENYRD = 3,
  OPEN_SHARE_DENYRW = 4,  // deny both
  OPEN_SHARE_DENYWR = 5,
};
enum OpenStatus : uint8_t {
  OPEN_STATUS_NEW = 1,
  OPEN_STATUS_OLD = 2,
  OPEN_STATUS_SCRATCH = 3,
  OPEN_STATUS_UNKNOWN = 4,
  OPEN_STATUS_REPLACE = 5,
};
enum OpenDelim : int32_t {
  OPEN_DELIM_NOT_GIVEN = 0,
  OPEN_DELIM_APOSTROPHE = 1,
  OPEN_DELIM_QUOTE = 2,
  OPEN_DELIM_NONE = 3,
};
enum OpenPosition : int32_t {
  OPEN_POSITION_NOT_GIVEN = 0,
  OPEN_POSITION_ASIS = 1,
  OPEN_POSITION_REWIND = 2,
  OPEN_POSITION_APPEND = 3,
};
enum OpenCarriageControl : int32_t {
  OPEN_CC_NOT_GIVEN = 0,
  OPEN_CC_COLUMN_ONE = 1,
  OPEN_CC_LIST = 2,
};

// The OPEN settings handed to connect_unit. The first eight bytes belong to the specifier
// codes 0 to 7, so that a small value of code c is stored in byte(c); codes 0 and 5 carry
// nothing there.
struct OpenBlock {
  uint8_t code0 = 4;
  uint8_t access = OPEN_ACCESS_SEQUENTIAL;
  uint8_t blank = OPEN_BLANK_NULL;
  uint8_t form = OPEN_FORM_NOT_GIVEN;
  uint8_t action = OPEN_ACTION_READWRITE;
  uint8_t code5 = 4;
  uint8_t share = OPEN_SHARE_DENYNONE;
  uint8_t status = OPEN_STATUS_UNKNOWN;
  int32_t append = 0;  // 1: positioned at the end after opening
  int32_t kind = 3;    // access-form kind of the unit
  int32_t recl = 0;
  int32_t buffer_size = 1024;
  int32_t delim = OPEN_DELIM_NOT_GIVEN;
  int32_t pad = 0;  // 1 yes, 0 no
  int32_t position = OPEN_POSITION_NOT_GIVEN;
  int32_t carriage_control = OPEN_CC_NOT_GIVEN;

  uint8_t& byte(int32_t code);
};

// Device codes of the DeviceTable; a name that is no device has DEVICE_NONE.
enum DeviceCode : int32_t {
  DEVICE_NONE = -1,
  DEVICE_CON = 1,
  DEVICE_ERR = 2,
  DEVICE_PRINTER = -2,
  DEVICE_NUL = -3,
  DEVICE_SERIAL = -4,
  DEVICE_USER = -6,
};

// The device that a name (as OPEN trims it) connects, by its part before the last period.
// On this platform the printer and serial devices do not exist.
DeviceCode device_of(const char* name);

struct ConnectionState {
  int32_t fallback_allowed = 1;  // a failed open may retry read-only, then write-only
  void reset() { *this = ConnectionState{}; }
};
extern ConnectionState connection_state;

// Close dispositions.
inline constexpr int32_t CLOSE_DEFAULT = 0;
inline constexpr int32_t CLOSE_DELETE = 1;
inline constexpr int32_t CLOSE_KEEP = 2;
inline constexpr int32_t CLOSE_RECORDED = 33;

// Connects unit n to the file or device named in the error state's name_buffer with the
// settings of block; the unit becomes current. The close disposition recorded by the
// statement state becomes the unit's own.
void connect_unit(int32_t n, OpenBlock block);

// Closes the current unit (the caller has looked n up): pending output is written, the
// file is closed and kept or deleted, and the slot of n is freed.
void close_unit(int32_t n, int32_t disposition, int32_t flag);

// Connects unit n with the default OPEN settings, the access-form kind and the status
// code given, to the file named by the next program argument or typed at the console.
void connect_implicitly(int32_t n, int32_t kind, int32_t status);

// Leaves a non-empty file name for unit n in name_buffer: the next program argument, or
// else the line typed after the console prompt, asked again while it is blank.
void ask_file_name(int32_t n);

// Puts at most 259 characters of text into name_buffer, without leading and trailing
// blanks; a name holding a NUL raises error 58.
void set_file_name(const char* text, int32_t length);

// Puts a scratch name ("ZZ", a letter and five digits) that names no file into
// name_buffer; error 93 when none can be made.
void make_scratch_name();

// Positions the current unit at the start of its file.
void rewind_unit();

}  // namespace rtlib
