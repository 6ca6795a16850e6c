// Units and the unit table: allocation of a Unit, and the lookup that turns a unit number
// into a slot, serving units 0, 5, 6 and the default units from the console slots.
#include "rtlib/io/unit_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"
#include "rtlib/services/errors.h"

namespace rtlib {

// The one unit table shared by every statement; a slot is free when its unit pointer is null.
UnitTable unit_table;

void UnitTable::reset() {
  for (int32_t i = 0; i < SLOT_COUNT; ++i) {
    number[i] = NO_UNIT_NUMBER;
    unit[i] = nullptr;
  }
}

// A buffer_size of 0 or below leaves record null and record_capacity 0. When the buffer cannot be
// had, the new unit is deleted before error 92 is raised.
Unit* allocate_unit(int32_t buffer_size) {
  Unit* unit = new (std::nothrow) Unit();
  if (unit == nullptr) raise_error(92, StatementKind::NoStatement);
  if (buffer_size > 0) {
    unit->record = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(buffer_size)));
    if (unit->record == nullptr) {
      delete unit;
      raise_error(92, StatementKind::NoStatement);
    }
    unit->record_capacity = buffer_size;
  }
  return unit;
}

// A null unit is ignored. The record is freed only when the unit owns it, since the internal-file
// unit may point into a program variable.
void free_unit(Unit* unit) {
  if (unit == nullptr) return;
  record_state.forget(unit);
  std::free(unit->name);
  if (unit->owns_record) std::free(unit->record);
  delete unit;
}

// The copy is made before the old name is freed, so the old name is released only once its
// replacement exists.
void set_unit_name(Unit* unit, const char* text) {
  char* copy = strdup(text);
  if (copy == nullptr) raise_error(92, StatementKind::NoStatement);
  std::free(unit->name);
  unit->name = copy;
}

// 0 is never a file slot, because file slots start at 1.
int32_t free_file_slot() {
  for (int32_t slot = FIRST_FILE_SLOT; slot <= LAST_FILE_SLOT; ++slot) {
    if (unit_table.unit[slot] == nullptr) return slot;
  }
  return 0;
}

Unit* connected_unit(int32_t n) {
  for (int32_t slot = FIRST_FILE_SLOT; slot <= LAST_FILE_SLOT; ++slot) {
    if (unit_table.unit[slot] != nullptr && unit_table.number[slot] == n) {
      return unit_table.unit[slot];
    }
  }
  return nullptr;
}

// With no unit in slot 63, the console unit's handle is set to 1 as a side effect of asking.
Unit* console_output_unit() {
  if (unit_table.unit[SECOND_CONSOLE_SLOT] != nullptr) return unit_table.unit[SECOND_CONSOLE_SLOT];
  Unit* console = unit_table.unit[CONSOLE_SLOT];
  if (console != nullptr) console->handle = 1;
  return console;
}

namespace {

// Unlike console_output_unit, this also sets pos to 0, and it expects slot 62 to hold a unit.
int32_t console_output_slot() {
  if (unit_table.unit[SECOND_CONSOLE_SLOT] != nullptr) return SECOND_CONSOLE_SLOT;
  Unit* console = unit_table.unit[CONSOLE_SLOT];
  console->handle = 1;
  console->pos = 0;
  return CONSOLE_SLOT;
}

// Input always uses slot 62, even when slot 63 holds a unit; with no unit there, number 0 gets
// handle 1 and any other number (such as 5) gets handle 0.
int32_t console_input_slot(int32_t n) {
  if (unit_table.unit[SECOND_CONSOLE_SLOT] == nullptr) {
    unit_table.unit[CONSOLE_SLOT]->handle = (n == 0) ? 1 : 0;
  }
  return CONSOLE_SLOT;
}

// Kinds ordered at or before Write in StatementKind count as output, so this choice depends on the
// enum's order.
int32_t console_slot(int32_t n) {
  return static_cast<int32_t>(exec_state.kind) <= static_cast<int32_t>(StatementKind::Write)
             ? console_output_slot()
             : console_input_slot(n);
}

// Statement kinds that may meet an unconnected number: they connect it themselves.
bool may_connect(StatementKind kind) {
  switch (kind) {
    case StatementKind::Close:
    case StatementKind::Write:
    case StatementKind::Open:
    case StatementKind::Read:
    case StatementKind::Rewind: return true;
    default: return false;
  }
}

// Connected numbers are checked before the fixed numbers 0, 5 and 6, so a file connected to unit 6
// in slot 3 answers 3. A unit opened on the console is sent to the console slots instead.
int32_t slot_of(int32_t n) {
  if (n == NO_UNIT_NUMBER) return console_slot(n);
  if (n == INTERNAL) return INTERNAL_SLOT;
  for (int32_t slot = FIRST_FILE_SLOT; slot <= LAST_FILE_SLOT; ++slot) {
    if (unit_table.unit[slot] != nullptr && unit_table.number[slot] == n) {
      if (unit_table.unit[slot]->flags & UNIT_ON_CONSOLE) return console_slot(n);
      return slot;
    }
  }
  switch (n) {
    case 0: return console_slot(n);
    case 5: return console_input_slot(n);
    case 6: return console_output_slot();
    default: return NOT_CONNECTED;
  }
}

}  // namespace

// For a kind that cannot connect, the internal unit is made current before error 66 is raised with
// n. A found unit has its last_status cleared.
int32_t find_unit_slot(int32_t n) {
  const int32_t slot = slot_of(n);
  if (slot == NOT_CONNECTED) {
    exec_state.unit = nullptr;
    exec_state.slot = NOT_CONNECTED;
    if (may_connect(exec_state.kind)) return NOT_CONNECTED;
    exec_state.unit = unit_table.unit[INTERNAL_SLOT];
    exec_state.slot = INTERNAL_SLOT;
    raise_error(66, exec_state.kind, n);
  }
  Unit* unit = unit_table.unit[slot];
  unit->last_status = 0;
  exec_state.unit = unit;
  exec_state.slot = slot;
  return slot;
}

Unit* lookup_unit(int32_t n) {
  const int32_t slot = find_unit_slot(n);
  return slot == NOT_CONNECTED ? nullptr : unit_table.unit[slot];
}

}  // namespace rtlib
