// OPEN, CLOSE and file units end to end: runs the statements that the environment variable
// OPEN_SCRIPT lists, separated by ';'. The program arguments stay free for the library
// (they name the files of units connected without a name).
//
//   open U key=value...   OPEN with the specifiers given: file status access form recl
//                         blank position action delim pad buffer cc focus mode share title;
//                         a value with blanks is quoted ('old '), file= is an empty name
//   write U text...       list-directed WRITE of the text (U is * for the default unit)
//   list U ITEM...        list-directed WRITE of one item per word: an integer for a word
//                         of digits (with a sign), else a text in which %hh stands for the
//                         byte of hex value hh (%27 an apostrophe); '' is an empty text
//   writef U FORMAT N...  formatted WRITE of the integers N with the format (no blanks in it)
//   read U [COUNT]        list-directed READ of COUNT integers (1); shows "read=V ..."
//   readf U FORMAT COUNT  formatted READ of COUNT integers; shows "readf=V ..."
//   close U [status]      CLOSE with STATUS=status, or without one
//   fill U N              N list-directed WRITEs of a 40-character record
//   show U                shows "name=N exists=E kind=K action=A" of the connected unit
//   chmod NAME MODE       changes the permission bits of a file (octal)
//   shell COMMAND...      runs the command through /bin/sh: another process at work on
//                         the files while the program holds them
//
// A statement written ?open, ?write, ?list, ?writef, ?read, ?readf or ?close asks for its status
// and shows "open=S" (and so on) instead of letting an error end the program. What the
// script shows goes straight to standard output; OPEN_SCRIPT_SHOW=stderr sends it straight
// to standard error, and OPEN_SCRIPT_SHOW=console through a console WRITE of the library
// (so that it keeps its place among the console's records however they are written).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rtlib/io/executor.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/rtlib.h"
#include "tests/programs/open_words.h"

namespace {

void show(const std::string& text) {
  const char* where = std::getenv("OPEN_SCRIPT_SHOW");
  if (where != nullptr && std::strcmp(where, "console") == 0) {
    io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
    io_out_char(text.data(), static_cast<int32_t>(text.size()) - 1);  // without its "\n"
    io_write_end();
    return;
  }
  const int fd = where != nullptr && std::strcmp(where, "stderr") == 0 ? 2 : 1;
  (void)!::write(fd, text.data(), text.size());
}

std::vector<std::string> split_statements(const std::string& script) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find(';', start);
    if (end == std::string::npos) end = script.size();
    out.push_back(script.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int32_t unit_number(const std::string& word, int32_t default_unit) {
  return word == "*" ? default_unit : static_cast<int32_t>(std::strtol(word.c_str(), nullptr, 10));
}

// A word with each %hh replaced by the byte of hex value hh.
std::string unescaped(const std::string& word) {
  std::string text;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '%' && i + 2 < word.size()) {
      text += static_cast<char>(std::strtol(word.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      text += word[i];
    }
  }
  return text;
}

int32_t run_list(int32_t unit, const std::vector<std::string>& items, int32_t flags) {
  io_write_begin(unit, nullptr, 0, nullptr, 0, flags);
  for (const std::string& item : items) {
    const bool number =
        !item.empty() && item.find_first_not_of("+-0123456789") == std::string::npos;
    if (number) {
      io_out_i4(static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10)));
    } else {
      const std::string text = unescaped(item);
      io_out_char(text.data(), static_cast<int32_t>(text.size()));
    }
  }
  return io_write_end();
}

int32_t run_write(int32_t unit, const std::string& text, int32_t flags) {
  io_write_begin(unit, nullptr, 0, nullptr, 0, flags);
  io_out_char(text.data(), static_cast<int32_t>(text.size()));
  return io_write_end();
}

void show_unit(int32_t unit) {
  using namespace rtlib;
  exec_state.kind = StatementKind::Open;
  const Unit* u = lookup_unit(unit);
  if (u == nullptr) {
    show("not connected\n");
    return;
  }
  show(std::string("name=") + u->name + " exists=" + (::access(u->name, F_OK) == 0 ? "1" : "0") +
       " kind=" + std::to_string(u->kind) + " action=" + std::to_string(u->action) + "\n");
}

void run(const std::vector<std::string>& words) {
  if (words.empty()) return;
  std::string verb = words[0];
  const bool caught = verb[0] == '?';
  if (caught) verb.erase(0, 1);
  const std::string unit_word = words.size() > 1 ? words[1] : "*";
  int32_t status = 0;
  if (verb == "open") {
    const std::vector<std::string> specifiers(words.begin() + std::min<size_t>(2, words.size()),
                                              words.end());
    status = rtlib::test::OpenWords(specifiers).open(unit_number(unit_word, 0), caught ? 1 : 0);
  } else if (verb == "write") {
    std::string text;
    for (size_t i = 2; i < words.size(); ++i) text += (i > 2 ? " " : "") + words[i];
    status = run_write(unit_number(unit_word, DEFAULT_OUTPUT_UNIT), text, caught ? 1 : 0);
  } else if (verb == "list") {
    const std::vector<std::string> items(words.begin() + std::min<size_t>(2, words.size()),
                                         words.end());
    status = run_list(unit_number(unit_word, DEFAULT_OUTPUT_UNIT), items, caught ? 1 : 0);
  } else if (verb == "writef" && words.size() > 2) {
    io_write_begin(unit_number(unit_word, DEFAULT_OUTPUT_UNIT), words[2].c_str(), -1, nullptr, 0,
                   caught ? 1 : 0);
    for (size_t i = 3; i < words.size(); ++i) {
      io_out_i4_f(static_cast<int32_t>(std::strtol(words[i].c_str(), nullptr, 10)));
    }
    status = io_write_end();
  } else if (verb == "read" || verb == "readf") {
    const bool formatted = verb == "readf" && words.size() > 2;
    const size_t count_at = formatted ? 3 : 2;
    const long count =
        words.size() > count_at ? std::strtol(words[count_at].c_str(), nullptr, 10) : 1;
    std::vector<int32_t> values(static_cast<size_t>(std::max(count, 1L)), 0);
    io_read_begin(unit_number(unit_word, DEFAULT_INPUT_UNIT),
                  formatted ? words[2].c_str() : nullptr, formatted ? -1 : 0, nullptr, 0, nullptr,
                  caught ? 5 : 0);
    for (int32_t& value : values) formatted ? io_in_i4_f(&value) : io_in_i4(&value);
    status = io_read_end();
    std::string shown = verb + "=";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) shown += ' ';
      shown += std::to_string(values[i]);
    }
    show(shown + "\n");
  } else if (verb == "close") {
    const char* keyword = words.size() > 2 ? words[2].c_str() : nullptr;
    status =
        io_close(unit_number(unit_word, 0), keyword,
                 keyword != nullptr ? static_cast<int32_t>(words[2].size()) : 0, caught ? 1 : 0);
  } else if (verb == "fill") {
    const long count = words.size() > 2 ? std::strtol(words[2].c_str(), nullptr, 10) : 0;
    for (long i = 0; i < count && status == 0; ++i) {
      std::string record = "record " + std::to_string(100000 + i);
      record.resize(40, '.');
      status = run_write(unit_number(unit_word, 0), record, caught ? 1 : 0);
    }
  } else if (verb == "chmod" && words.size() > 2) {
    ::chmod(words[1].c_str(), static_cast<mode_t>(std::strtol(words[2].c_str(), nullptr, 8)));
  } else if (verb == "shell") {
    std::string command;
    for (size_t i = 1; i < words.size(); ++i) command += (i > 1 ? " " : "") + words[i];
    if (std::system(command.c_str()) != 0) show("shell failed\n");
  } else if (verb == "show") {
    show_unit(unit_number(unit_word, 0));
  }
  if (caught) show(verb + "=" + std::to_string(status) + "\n");
}

}  // namespace

extern "C" int program_main(void) {
  const char* script = std::getenv("OPEN_SCRIPT");
  if (script == nullptr) return 3;
  for (const std::string& statement : split_statements(script)) {
    run(rtlib::test::split_words(statement));
  }
  return 0;
}
