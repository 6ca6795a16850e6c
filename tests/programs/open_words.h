// OPEN specifiers written as words, for the tests: "file=a.txt status='old ' recl=80".
// A quoted part keeps its blanks; "file=" is an empty name. Used by the open_script test
// program and the unit tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "rtlib/io/open_statement.h"
#include "rtlib/rtlib.h"

namespace rtlib::test {

// Words separated by blanks; a quoted part keeps its blanks (without the quotes).
inline std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (char c : text) {
    if (c == '\'') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The specifiers of one OPEN statement; the texts live as long as the object.
class OpenWords {
 public:
  explicit OpenWords(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
      const size_t eq = w.find('=');
      given_[w.substr(0, eq)] = eq == std::string::npos ? "" : w.substr(eq + 1);
    }
  }
  explicit OpenWords(const std::string& text) : OpenWords(split_words(text)) {}

  OpenArgs args(int32_t unit, int32_t flags) {
    OpenArgs a;
    a.unit = unit;
    a.file = text("file");
    a.status = text("status");
    a.access = text("access");
    a.form = text("form");
    a.recl = number("recl", 0);
    a.blank = text("blank");
    a.position = text("position");
    a.action = text("action");
    a.delim = text("delim");
    a.pad = text("pad");
    a.buffer_size = number("buffer", 1);
    a.carriage_control = text("cc");
    a.window_focus = number("focus", 2);
    a.mode = text("mode");
    a.share = text("share");
    a.title = text("title");
    a.flags = flags;
    return a;
  }

  // The OPEN statement through the public entry.
  int32_t open(int32_t unit, int32_t flags) {
    const OpenArgs a = args(unit, flags);
    return io_open(a.unit, a.file.text, a.file.length, a.status.text, a.status.length,
                   a.access.text, a.access.length, a.form.text, a.form.length, a.recl, a.blank.text,
                   a.blank.length, a.position.text, a.position.length, a.action.text,
                   a.action.length, a.delim.text, a.delim.length, a.pad.text, a.pad.length,
                   a.buffer_size, a.carriage_control.text, a.carriage_control.length,
                   a.window_focus, a.mode.text, a.mode.length, a.share.text, a.share.length,
                   a.title.text, a.title.length, a.flags);
  }

 private:
  TextArg text(const char* key) const {
    auto it = given_.find(key);
    if (it == given_.end()) return {};
    return {it->second.c_str(), static_cast<int32_t>(it->second.size())};
  }
  const int32_t* number(const char* key, int slot) {
    auto it = given_.find(key);
    if (it == given_.end()) return nullptr;
    numbers_[slot] = static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
    return &numbers_[slot];
  }

  std::map<std::string, std::string> given_;
  int32_t numbers_[3] = {};
};

}  // namespace rtlib::test
