// The table of run-time errors in docs/errors.md is made from the message table, so that the
// reference cannot drift from what the library reports. When the table changes, run this
// test with RTLIB_UPDATE_DOCS=1 to write the page again, and commit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "rtlib/services/message_table.h"
#include "rtlib/services/messages.h"

namespace {

std::string render_error_reference() {
  std::ostringstream out;
  out << "# Run-time errors\n\n"
         "<!-- Made from rtlib/services/message_table.h by tests/unit/error_reference_test.cpp:\n"
         "     run that test with RTLIB_UPDATE_DOCS=1 to write this page again. -->\n\n"
         "A report on standard error names the error number, the statement and the unit, then "
         "the message:\n\n"
         "    run-time error F6501: READ(CON)\n"
         "    - end of file encountered\n\n"
         "A statement that asks for its errors (the `flags` bit of its begin call) gets the "
         "number as its status instead, and no report is written. End of file is status -1 "
         "and end of record -2 there. Codes whose message is \"unknown error\" are never raised "
         "and are left out.\n\n"
         "| Number | Code | Message |\n"
         "|---|---|---|\n";
  for (const rtlib::MessageEntry& entry : rtlib::MESSAGE_TABLE) {
    if (std::string_view(entry.text) == "unknown error") continue;
    out << "| F" << 6000 + rtlib::error_table_value(entry.code) << " | " << entry.code << " | "
        << entry.text << " |\n";
  }
  return out.str();
}

TEST(ErrorReference, DocsPageMatchesTheMessageTable) {
  const std::string path = std::string(RTLIB_SOURCE_DIR) + "/docs/errors.md";
  const std::string expected = render_error_reference();
  if (const char* update = std::getenv("RTLIB_UPDATE_DOCS"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << expected;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream page;
  page << in.rdbuf();
  EXPECT_EQ(page.str(), expected)
      << path << " differs from the message table: run with RTLIB_UPDATE_DOCS=1 to rewrite it";
}

}  // namespace
