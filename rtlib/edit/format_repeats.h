// Repeat skipping of the format walk. A group repeated many times whose walks serve no
// item, put no literal and end no record would be walked for hours by a format such as
// 1000000(1000000(1X)). At the end of each walk of a group's body the walker takes a
// WalkMark; when two walks in a row end alike, every further walk would end alike too
// and the remaining repeats are skipped; when they only move the position by the same
// columns, without reaching column 0 or the column limit, the moves of the walks after
// them are made at once.
#pragma once

#include <algorithm>
#include <cstdint>

namespace rtlib {

struct Unit;

// What a walk of a group's body can change without serving an item or putting a
// literal or a record: the modes and the position in the record. It must capture every
// effect of a walk: a walk that changes anything else counts in served.
struct WalkMark {
  uint32_t served = 0;  // items served, non-empty literals put and records ended
  int32_t scale = 0;
  uint8_t plus = 0;
  bool blank_zero = false;
  bool stop_flag = false;
  int32_t pending_blanks = 0;
  int32_t column_offset = 0;
  int32_t record_column = 0;
  int32_t positioned = 0;
  uint32_t col_mark = 0;
  bool operator==(const WalkMark&) const = default;
};

// The marks a group's walks left.
struct GroupRepeats {
  bool marked = false;  // mark holds the end of the last walk of the body
  WalkMark mark = {};
  int64_t low = 0;  // the lowest and highest column a move aimed at since the mark
  int64_t high = 0;
  int64_t step = 0;  // columns the last walk moved
  bool stepped = false;
  void aim(int64_t column) {
    low = std::min(low, column);
    high = std::max(high, column);
  }
};

// At the end of a walk of a group's body, with count walks still to come: answers
// whether they would change nothing (the walker then leaves the group); makes the moves
// of walks that would only move at once and takes them off count.
bool skip_repeats(Unit& u, GroupRepeats& repeats, int32_t& count);

}  // namespace rtlib
