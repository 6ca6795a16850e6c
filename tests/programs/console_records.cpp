// Writes each argument as one console output record, exactly as given (its first
// character is the carriage control), the way a formatted WRITE hands a record to the
// record layer. The argument "@read" instead runs a list-directed READ of one integer,
// and "@wait" waits (10 s at most) until a file named "go" appears in the working
// directory, without any I/O of the library. "@random SEED COUNT" writes COUNT random
// console records made from SEED: records with every carriage control, empty ones and
// ones longer than the console's record buffer, list-directed and formatted WRITEs of
// edge and random values, some of them asking for their status.
#include <unistd.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

void write_record_text(const char* text) {
  using namespace rtlib;
  exec_state.kind = StatementKind::Write;
  exec_state.writing = true;
  Unit* unit = lookup_unit(NO_UNIT_NUMBER);
  unit->last = unit->record_capacity - 1;
  record_state.pending_blanks = 0;
  record_state.record_column = 0;
  record_state.emitter = put_chars;
  exec_state.record_end = output_record_end(unit->kind);
  put(static_cast<int32_t>(std::strlen(text)), text);
  end_output_record();
  unit->line_ended = 0;
}

// A random record of the "@random" mode.
void write_random_record(std::mt19937& random) {
  auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
  static const float EDGE_REALS[] = {0.0f,    -0.0f,       1.0f,     0.1f,    9999999.0f,
                                     1.0e7f,  0.99999994f, 1.0e-30f, FLT_MAX, -FLT_MAX,
                                     FLT_MIN, 1.0e-45f,    -2.5f,    1.0e38f, 123456.7f};
  const int32_t flags = pick(8) == 0 ? 1 : 0;  // now and then a WRITE that asks for its status
  switch (pick(4)) {
    case 0: {
      static const char CONTROLS[] = " 01+x";
      std::string text(static_cast<size_t>(pick(4) == 0 ? pick(400) : pick(90)), '.');
      for (char& c : text) c = static_cast<char>('A' + pick(26));
      if (!text.empty()) text[0] = CONTROLS[pick(5)];
      write_record_text(text.c_str());
      break;
    }
    case 1: {
      io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, flags);
      for (int32_t n = pick(12); n > 0; --n) {
        // Any finite value (a pattern with every exponent bit set is not one).
        uint32_t bits = static_cast<uint32_t>(random());
        if ((bits & 0x7F800000) == 0x7F800000) bits &= 0xBFFFFFFF;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (pick(3) == 0) v = EDGE_REALS[pick(sizeof EDGE_REALS / sizeof *EDGE_REALS)];
        if (pick(4) == 0) {
          io_out_i4(static_cast<int32_t>(random()));
        } else {
          io_out_r4(v);
        }
      }
      io_write_end();
      break;
    }
    case 2: {
      static const char* const FORMATS[] = {"(A)", "('0',A)", "('1',A)", "('+',A)", "(A,$)"};
      const char* format = FORMATS[pick(5)];
      const std::string text(static_cast<size_t>(pick(150)), static_cast<char>('a' + pick(26)));
      io_write_begin(DEFAULT_OUTPUT_UNIT, format, static_cast<int32_t>(std::strlen(format)),
                     nullptr, 0, flags);
      io_out_char_f(text.data(), static_cast<int32_t>(text.size()));
      io_write_end();
      break;
    }
    default:
      io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, flags);
      io_write_end();  // an empty record
      break;
  }
}

}  // namespace

extern "C" int program_main(void) {
  for (int i = 1; i < rtlib::process_state.argc; ++i) {
    const char* arg = rtlib::process_state.argv[i];
    if (std::strcmp(arg, "@wait") == 0) {
      for (int tries = 0; tries < 1000 && access("go", F_OK) != 0; ++tries) usleep(10000);
    } else if (std::strcmp(arg, "@random") == 0 && i + 2 < rtlib::process_state.argc) {
      std::mt19937 random(static_cast<uint32_t>(std::atoi(rtlib::process_state.argv[i + 1])));
      for (int n = std::atoi(rtlib::process_state.argv[i + 2]); n > 0; --n) {
        write_random_record(random);
      }
      i += 2;
    } else if (std::strcmp(arg, "@read") == 0) {
      int32_t value = 0;
      io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
      io_in_i4(&value);
      io_read_end();
    } else {
      write_record_text(arg);
    }
  }
  return 0;
}
