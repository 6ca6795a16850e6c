// The statement builder: turns begin, item and end calls into an IoControlList and hands
// it to the executor. It keeps copies of character output values for the life of their
// WRITE, grows the list buffer and saves the state of enclosing WRITE statements.
#pragma once

#include <cstdint>

namespace rtlib {

struct FormatProgram;

inline constexpr int32_t LIST_INITIAL_SIZE = 20000;
inline constexpr int32_t LIST_GROWTH = 20000;
inline constexpr int32_t LIST_RESERVE = 1000;
inline constexpr int32_t NEST_SLOTS = 12;

struct TempCopy {
  TempCopy* next;
  char* data;
};

struct SavedStatement {
  int32_t list_len = 0;
  uint8_t* list_copy = nullptr;
  FormatProgram* format = nullptr;
  int32_t read_pending = 0;
  int32_t list_cap = 0;
  int32_t close_disposition = 0;
  TempCopy* temps_head = nullptr;  // the enclosing statement's copies, freed at its end
  TempCopy* temps_tail = nullptr;
  int32_t failed_status = 0;  // the enclosing statement's own failed_status
};

// The program of the last format text compiled, kept with a copy of that text. A
// statement whose format text is the same (the same bytes, the same length) takes the
// program instead of compiling it again: the walk of a program depends on nothing but its
// text. The program belongs to one statement at a time: taken by a begin call, it comes
// back at that statement's end, so a nested statement with the same text compiles its own.
struct FormatReuse {
  FormatProgram* program = nullptr;      // compiled from text, free for the next statement
  const FormatProgram* owner = nullptr;  // the program compiled from (or taken for) text
  char* text = nullptr;
  int32_t length = -1;
  int32_t capacity = 0;
};

struct StatementState {
  uint8_t* list = nullptr;
  int32_t list_len = 0;
  int32_t list_cap = 0;
  int32_t list_alloc = 0;  // bytes actually allocated for list
  FormatProgram* format = nullptr;
  int32_t read_pending = 0;
  int32_t io_status = 0;
  int32_t in_transfer = 1;
  TempCopy* temps_head = nullptr;
  TempCopy* temps_tail = nullptr;
  int32_t nest_depth = 0;
  int32_t close_disposition = 0;
  // Not 0 while the statement under way failed at its begin call: the status that its
  // items and end return. Such a statement changes nothing; a failed WRITE still counts
  // in nest_depth, so that its end leaves the enclosing statement as it found it.
  int32_t failed_status = 0;
  // WRITE statements begun beyond the save slots: each failed at its begin call.
  int32_t excess_depth = 0;
  // True from a READ's begin call to its end call. The READ's unit and engine state stay
  // in place between its item calls, so no other statement may run in between.
  bool read_open = false;
  // Statements refused because they were begun inside a READ, or a READ inside a WRITE:
  // each changes nothing, and its items and end answer the refusal's status.
  int32_t refused_depth = 0;
  // The outermost refused statement is a READ (begun inside a WRITE): only a READ's end
  // call ends it.
  bool refused_read = false;
  // Every READ item goes through the list, as the list observer sees it, instead of
  // straight to the engine: off except where tests compare the two ways.
  bool items_through_list = false;
  // True while the READ under way takes its next item straight to the engine with no
  // further check: its first piece ran, and it has not failed, been refused inside or
  // been ended since. Anything else clears it, and the item call then checks in full.
  bool items_direct = false;
  SavedStatement saved[NEST_SLOTS + 1];  // slots 1 to 12
  FormatReuse last_format;
  void reset();
};

extern StatementState statement_state;

// The error of a statement begun where it cannot run: a READ, WRITE, OPEN or CLOSE while a
// READ is under way, or a READ inside a WRITE.
inline constexpr int32_t CODE_STATEMENT_INSIDE = 122;
// The error of an item or end call with no statement of its direction under way.
inline constexpr int32_t CODE_CALL_OUT_OF_ORDER = 123;

// Refuses a statement begun inside a READ (or a READ inside a WRITE): with its status asked
// for, answers the error status and leaves every statement state as it was; otherwise the
// error is reported and the program ends.
int32_t refuse_inside_statement(bool status_asked);

// Allocates the list buffer (start-up); frees it and every copy (exit).
void statement_state_init();
void statement_state_release();

}  // namespace rtlib
