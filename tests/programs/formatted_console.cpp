// Formatted WRITEs on the console: each argument names one group of statements on the
// default units (matred's records through reversion, a long record, records started by
// "/", prompts ended by "$" or a backslash before a READ, an empty record, a WRITE whose
// error is caught after it has put characters into its record).
#include <cstring>
#include <string>

#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

int32_t begin(const char* format, int32_t flags = 0) {
  return io_write_begin(DEFAULT_OUTPUT_UNIT, format, -1, nullptr, 0, flags);
}

void matred() {
  begin("(' ',3I4)");
  for (int32_t v = 1; v <= 6; ++v) io_out_i4_f(v);
  io_write_end();
}

void long_record() {
  const std::string text = " " + std::string(299, 'x');
  begin("(A)");
  io_out_chars_f(text.data(), static_cast<int32_t>(text.size()));
  io_write_end();
}

void slashes() {
  begin("(' a'/' b'/'0c')");
  io_write_end();
}

void prompt_and_read(const char* prompt_format) {
  begin(prompt_format);
  io_write_end();
  int32_t value = 0;
  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  io_in_i4(&value);
  io_read_end();
  begin("(' got',I3)");
  io_out_i4_f(value);
  io_write_end();
}

void empty_record() {
  begin("()");
  io_write_end();
  begin("(' x')");
  io_write_end();
}

// The second item fails its matching (a real for I4) after the first one has been put.
void caught_error() {
  begin("(' before')");
  io_write_end();
  begin("(I4,I4)", 1);
  io_out_i4_f(1);
  io_out_r4_f(2.5f);
  const int32_t status = io_write_end();
  begin("(' next',I6)");
  io_out_i4_f(status);
  io_write_end();
}

// The same after two pieces of a long record were shown.
void caught_long_error() {
  const std::string text = " " + std::string(299, 'x');
  begin("(A,I4)", 1);
  io_out_chars_f(text.data(), static_cast<int32_t>(text.size()));
  io_out_r4_f(2.5f);
  const int32_t status = io_write_end();
  begin("(' next',I6)");
  io_out_i4_f(status);
  io_write_end();
}

void dollar() { prompt_and_read("(' prompt: ',$)"); }
void backslash() { prompt_and_read("(' prompt: ',\\)"); }

const struct {
  const char* name;
  void (*run)();
} GROUPS[] = {
    {"matred", matred},       {"long", long_record},
    {"slashes", slashes},     {"dollar", dollar},
    {"backslash", backslash}, {"empty", empty_record},
    {"caught", caught_error}, {"caught_long", caught_long_error},
};

}  // namespace

extern "C" int program_main(void) {
  for (int i = 1; i < rtlib::process_state.argc; ++i) {
    for (const auto& group : GROUPS) {
      if (std::strcmp(rtlib::process_state.argv[i], group.name) == 0) group.run();
    }
  }
  return 0;
}
