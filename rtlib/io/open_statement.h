// The OPEN and CLOSE statements. io_open checks the specifier values against their keyword
// tables, applies their defaults and encodes them in an OPEN control list; open_unit, the
// OPEN executor, reads the list into an OpenBlock and connects the unit (connection.h).
// io_close closes a unit with a disposition.
//
// The OPEN control list (every encoding lives here; dump_open_list prints a list):
//
//   header  0x04: a 16-bit unit number follows; 0x20 a file name follows; 0x80 the
//           statement has an error branch or status variable
//   unit16
//   file    0x28, the 8-byte address of the name, 0x40, the 16-bit length
//   entry   one per specifier, by its code c (OpenSpecifier):
//             c*8 + v                                  a small value v (0 to 7)
//             0x80 + c*8, 0x0C, int32                  an integer value
//             0x80 + c*8, 0x28, address, 0x40, len16   a text value
//   end     0x00
//
// Multi-byte values are little-endian and unaligned.
#pragma once

#include <cstdint>
#include <string>

namespace rtlib {

enum OpenSpecifier : uint8_t {
  SPEC_NONE = 0,  // skipped
  SPEC_ACCESS = 1,
  SPEC_BLANK = 2,
  SPEC_FORM = 3,
  SPEC_ACTION = 4,  // also the access mode
  SPEC_RECL = 5,
  SPEC_SHARE = 6,
  SPEC_STATUS = 7,
  SPEC_BUFFER_SIZE = 8,
  SPEC_WINDOW_FOCUS = 9,
  SPEC_WINDOW_TITLE = 10,
  SPEC_POSITION = 11,
  SPEC_DELIM = 13,
  SPEC_PAD = 14,
  SPEC_CARRIAGE_CONTROL = 15,
};

inline constexpr uint8_t OPEN_HDR_UNIT16 = 0x04;
inline constexpr uint8_t OPEN_HDR_FILE = 0x20;
inline constexpr uint8_t OPEN_HDR_ERR_BRANCH = 0x80;
inline constexpr uint8_t OPEN_ENTRY_WIDE = 0x80;  // an integer or text value follows
inline constexpr uint8_t OPEN_VALUE_INT = 0x0C;
inline constexpr uint8_t OPEN_VALUE_TEXT = 0x28;
inline constexpr uint8_t OPEN_TEXT_LENGTH = 0x40;
inline constexpr uint8_t OPEN_END = 0x00;
// Room for the header, the name and every specifier once.
inline constexpr int32_t OPEN_LIST_CAPACITY = 256;

// A text specifier as a program passes it: null when absent.
struct TextArg {
  const char* text = nullptr;
  int32_t length = 0;
  bool given() const { return text != nullptr; }
};

// The specifiers of one OPEN statement, in the order of io_open's arguments.
struct OpenArgs {
  int32_t unit = 0;
  TextArg file;
  TextArg status;
  TextArg access;
  TextArg form;
  const int32_t* recl = nullptr;
  TextArg blank;
  TextArg position;
  TextArg action;
  TextArg delim;
  TextArg pad;
  const int32_t* buffer_size = nullptr;
  TextArg carriage_control;
  const int32_t* window_focus = nullptr;
  TextArg mode;
  TextArg share;
  TextArg title;
  int32_t flags = 0;
};

struct OpenList {
  uint8_t bytes[OPEN_LIST_CAPACITY];
  int32_t length = 0;
  int32_t position = 0;  // the position the statement asks for (OpenPosition)
};

// Checks the specifiers in table order (a keyword error is raised under statement kind
// 16), records the default close disposition and encodes the list.
void build_open_list(const OpenArgs& args, OpenList& list);

// The OPEN executor: connects the unit that the list describes; answers the status.
int32_t open_unit(const uint8_t* list);

// The OPEN statement: checks, encodes, connects and rewinds when asked; answers the
// statement status.
int32_t open_statement(const OpenArgs& args);

// A readable listing of an OPEN list, for tests and debugging, for example
// "hdr=24 unit=20 file='izlaz.dat' status=4 position=1 access=2 form=2 recl=1024 end".
std::string dump_open_list(const uint8_t* list);

}  // namespace rtlib
