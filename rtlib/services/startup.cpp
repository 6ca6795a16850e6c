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

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// with status 0 then ends with 1, so that the lost output is not taken for success. exit
// called from here runs the exit routines not yet run (those registered before the
// library's, static destructors among them) and the C streams' clean-up, then ends the
// process with that status.
void library_exit(int status, void*) {
  rtlib_exit_routine();
  handles_release();
  if (status == 0 && process_state.close_failed) std::exit(1);
}

// Registers library_exit with the C library once per process (a registration cannot be
// undone, so a second initialisation keeps the first one). on_exit rather than atexit, so
// that the routine sees the status the process is ending with.
bool register_library_exit() {
  if (process_state.exit_registered) return true;
  process_state.exit_registered = on_exit(library_exit, nullptr) == 0;
  return process_state.exit_registered;
}

// The record buffer of the console input unit when standard input is a file or a pipe.
// A block from the heap would touch a page beyond its end too (the heap's next header);
// static storage is touched only as far as the input reaches, and the programs' link
// (cmake/startup_order.txt) places it right after the other start-up data, so that its
// first page is one a start touches anyway. One console input unit exists at a time: the
// initialisation frees the last one before it makes the next.
alignas(64) uint8_t redirected_input_record[REDIRECTED_INPUT_BUFFER_SIZE];

Unit* make_console_unit(int32_t handle, int32_t buffer_size) {
  const bool redirected = buffer_size == REDIRECTED_INPUT_BUFFER_SIZE;
  Unit* console = allocate_unit(redirected ? 0 : buffer_size);
  if (redirected) {
    console->record = redirected_input_record;
    console->record_capacity = buffer_size;
    console->owns_record = false;
  }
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

// Interrupted by SIGINT, SIGTERM or SIGHUP: the whole console records gathered and what
// the files' blocks hold are written (write(2) only: nothing else is safe here), then the
// signal ends the process with its usual status. A record half built is dropped.
void interrupted(int signal_number) {
  const int saved_errno = errno;
  gathered_write_on_signal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);  // delivered when the handler returns
  errno = saved_errno;
}

// A signal that the process was started ignoring (a background job, nohup) stays ignored.
void install_interrupt_handlers() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = interrupted;
    sigemptyset(&action.sa_mask);
    for (const int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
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
  // Console records to a file or a pipe are gathered and written in large blocks, unless
  // RTLIB_UNBUFFERED asks for every record to be written as it ends (to watch a pipe).
  const char* unbuffered = std::getenv("RTLIB_UNBUFFERED");
  process_state.unbuffered =
      unbuffered != nullptr && unbuffered[0] != '\0' && std::strcmp(unbuffered, "0") != 0;
  // Only a terminal shows each record as it ends. A file or a pipe keeps the console's
  // order against standard error and the input (the block goes out before any other
  // transfer); a device that nobody reads back, such as the null device, gets its bytes
  // when the block is full or at the end.
  if (!process_state.unbuffered && !file_is_terminal(CONSOLE_OUTPUT_HANDLE)) {
    gather_output(CONSOLE_OUTPUT_HANDLE, TRANSFER_BLOCK_SIZE,
                  !file_is_device(CONSOLE_OUTPUT_HANDLE));
  }
  install_interrupt_handlers();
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
  // With standard input or output redirected, a second console unit serves output and the
  // first one input; on a terminal one unit serves both, its handle following each lookup.
  // Input from a file or a pipe is read in large blocks; a typed line stays within the
  // console buffer.
  const bool two_units = !(file_is_device(0) && file_is_device(1));
  const int32_t input_size =
      two_units && !file_is_device(0) ? REDIRECTED_INPUT_BUFFER_SIZE : CONSOLE_BUFFER_SIZE;
  place(CONSOLE_SLOT, NO_UNIT_NUMBER, make_console_unit(0, input_size));
  fp_init();
  if (two_units)
    place(SECOND_CONSOLE_SLOT, NO_UNIT_NUMBER, make_console_unit(1, CONSOLE_BUFFER_SIZE));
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
  // Closing is no statement of the program: what the last statement caught is no concern
  // of it, and its failures are reported.
  exec_state.err_branch = false;
  exec_state.end_branch = false;
  give_back_console_input();
  {
    RecoveryPoint recovery;
    // The console records that WRITEs left gathered go out first where others may see
    // their order (a file or a pipe), as they would have been written before any unit is
    // closed; a failure of theirs is reported as theirs.
    try {
      if (gathered_block.ordered) {
        write_out_gathered();
        check_console_output(StatementKind::Write);
      }
    } catch (const StatementUnwind&) {
      process_state.close_failed = true;  // reported
    }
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
    // The last console output record gets its line end, and what the console still holds
    // goes out in one write. A failure among the records that WRITEs left is theirs; one
    // in the line end alone is the exit routine's.
    try {
      exec_state.kind = StatementKind::Close;
      const bool failed_before = gathered_block.failure != 0;
      const int32_t records = gathered_length();
      if (Unit* console = lookup_unit(NO_UNIT_NUMBER)) end_console_line(console);
      file_flush(CONSOLE_OUTPUT_HANDLE);
      const bool records_failed =
          failed_before || (gathered_block.failure != 0 && gathered_block.failed_at < records);
      check_console_output(records_failed ? StatementKind::Write : StatementKind::Close);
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

void rtlib_ready_for_statement() {
  if (process_state.initialised || !process_state.exit_routine_ran) return;
  // A statement after the exit routine (a WRITE in a static destructor): the library is
  // made again for it, and its exit routine registered once more, so that the statement
  // runs against the console and its records are ended and written as at any end.
  process_state.exit_registered = false;
  rtlib_initialise();
}

}  // namespace rtlib
