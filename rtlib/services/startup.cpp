// Start-up and shutdown: the process start-up, the library's initialisation (units, list
// buffer, floating-point environment), the exit routine and the exit with a status.
//
// The exit routines are those of the C library (atexit): every way out of a program (the
// return of its main routine, its own call of exit, a run-time error report, a
// floating-point report from the signal handler) goes through exit, which runs them, last
// registered first, then flushes and closes the C streams and ends the process. The
// library's exit routine is one of them and runs once, whichever way was taken.
#include "rtlib/services/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/intrinsics/fp_env.h"
#include "rtlib/io/connection.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/handles.h"
#include "rtlib/io/records.h"
#include "rtlib/io/statement_builder.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/services/errors.h"

namespace rtlib {

ProcessState process_state;

namespace {

// What exit runs for the library: its exit routine, then the handle table is closed. A
// unit whose last records could not be written was reported: a program that was ending
// with status 0 then ends with 1, so that the lost output is not taken for success. The
// C streams are flushed first; the exit routines registered before the library's are not
// run on that path.
void library_exit(int status, void*) {
  rtlib_exit_routine();
  handles_release();
  if (status == 0 && process_state.close_failed) {
    std::fflush(nullptr);
    _exit(1);
  }
}

// Registers library_exit with the C library once per process (a registration cannot be
// undone, so a second initialisation keeps the first one). on_exit rather than atexit, so
// that the routine sees the status the process is ending with.
bool register_library_exit() {
  if (process_state.exit_registered) return true;
  process_state.exit_registered = on_exit(library_exit, nullptr) == 0;
  return process_state.exit_registered;
}

Unit* make_console_unit(int32_t handle) {
  Unit* console = allocate_unit(CONSOLE_BUFFER_SIZE);
  set_unit_name(console, "CON");
  console->kind = KIND_TERMINAL;
  console->handle = handle;
  console->xflags = X_COLUMN_ONE;
  return console;
}

void place(int32_t slot, int32_t number, Unit* unit) {
  unit_table.number[slot] = number;
  unit_table.unit[slot] = unit;
}

// Frees what the initialisation made: the list buffer and the three fixed units.
void release_fixed_state() {
  statement_state_release();
  for (int32_t slot : {CONSOLE_SLOT, SECOND_CONSOLE_SLOT, INTERNAL_SLOT}) {
    free_unit(unit_table.unit[slot]);
    unit_table.unit[slot] = nullptr;
    unit_table.number[slot] = NO_UNIT_NUMBER;
  }
}

}  // namespace

void ProcessState::reset() {
  const bool registered = exit_registered;
  *this = ProcessState{};
  exit_registered = registered;
}

int32_t process_startup(int argc, char** argv) {
  if (!handles_init()) {
    static const char message[] = "\r\nrun-time error: not enough memory for the file table\r\n";
    (void)!write(2, message, sizeof message - 1);
    return 255;
  }
  process_state.argc = argc;
  process_state.argv = argv;
  process_state.next_argument = 1;
  rtlib_initialise();
  return process_state.exit_registered ? 0 : 255;
}

void rtlib_initialise() {
  if (process_state.initialised) release_fixed_state();
  unit_table.reset();
  exec_state.reset();
  record_state.reset();
  error_state.reset();
  edit_buffer.reset();
  process_state.exit_routine_ran = false;
  process_state.close_failed = false;

  Unit* internal = allocate_unit(0);
  set_unit_name(internal, "internal");
  internal->kind = KIND_INTERNAL;
  internal->owns_record = false;
  place(INTERNAL_SLOT, INTERNAL, internal);

  statement_state_init();
  place(CONSOLE_SLOT, NO_UNIT_NUMBER, make_console_unit(0));
  fp_init();
  // With standard input or output redirected, a second console unit serves output and the
  // first one input; on a terminal one unit serves both, its handle following each lookup.
  if (!(file_is_device(0) && file_is_device(1))) {
    place(SECOND_CONSOLE_SLOT, NO_UNIT_NUMBER, make_console_unit(1));
    unit_table.unit[CONSOLE_SLOT]->handle = 0;
  }
  fp_clear_pending();
  statement_state.in_transfer = 1;
  register_library_exit();
  process_state.initialised = true;
}

void rtlib_exit_routine() {
  ++process_state.exit_routine_runs;
  if (process_state.exit_routine_ran || !process_state.initialised) return;
  process_state.exit_routine_ran = true;
  error_state.exit_in_progress = true;
  {
    RecoveryPoint recovery;
    // A unit that cannot be closed is reported; the units after it are still closed, so
    // that their buffered records are not lost.
    for (int32_t slot = FIRST_FILE_SLOT; slot <= LAST_FILE_SLOT; ++slot) {
      if (unit_table.unit[slot] == nullptr) continue;
      try {
        exec_state.kind = StatementKind::Close;
        const int32_t n = unit_table.number[slot];
        lookup_unit(n);
        close_unit(n, CLOSE_DEFAULT, 0);
      } catch (const StatementUnwind&) {
        process_state.close_failed = true;  // reported; the other units are still closed
      }
    }
    // The last console output record gets its line end.
    try {
      exec_state.kind = StatementKind::Close;
      if (Unit* console = lookup_unit(NO_UNIT_NUMBER)) end_console_line(console);
    } catch (const StatementUnwind&) {
      process_state.close_failed = true;  // a console that cannot be written was reported
    }
  }
  error_state.exit_in_progress = false;
  release_fixed_state();
  process_state.initialised = false;
}

// Also called while exit is already running (a report in an exit routine of the program,
// or a trap whose report cannot go back): the C library then runs the routines not yet
// run, the library's own at most once, and ends the process.
void exit_with_status(int32_t status) { std::exit(status); }

}  // namespace rtlib
