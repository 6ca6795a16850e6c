// Repeat skipping of the format walk (see format_repeats.h).
#include "rtlib/edit/format_repeats.h"

#include "rtlib/edit/format_walker.h"
#include "rtlib/io/records.h"
#include "rtlib/io/unit_table.h"

namespace rtlib {

namespace {

WalkMark walk_mark(const Unit& u) {
  const FormatWalkState& ws = format_walk_state;
  const RecordState& rs = record_state;
  return WalkMark{ws.served,     u.fmt_scale,       u.fmt_plus,       ws.blank_zero,
                  ws.stop_flag,  rs.pending_blanks, rs.column_offset, rs.record_column,
                  rs.positioned, u.col_mark};
}

int64_t column_of(const WalkMark& m) {
  return static_cast<int32_t>(m.col_mark) + int64_t{m.column_offset} + m.pending_blanks;
}

}  // namespace

bool skip_repeats(Unit& u, GroupRepeats& r, int32_t& count) {
  WalkMark now = walk_mark(u);
  const int64_t column = column_of(now);
  const bool marked = r.marked;
  WalkMark before = r.mark;
  const int64_t start = column_of(before);
  const int64_t low = r.low - start;  // the last walk's moves around its start
  const int64_t high = r.high - start;
  r.mark = now;
  r.marked = true;
  r.low = r.high = column;
  if (!marked) return false;
  if (before == now) return true;
  // Only the position may differ: the columns and the record as they were.
  before.pending_blanks = now.pending_blanks;
  before.column_offset = now.column_offset;
  before.col_mark = now.col_mark;
  const int64_t step = column - start;
  const bool same_step = r.stepped && r.step == step;
  r.step = step;
  r.stepped = true;
  if (!(before == now) || !same_step || step == 0) return false;
  // Walks that keep every aimed column within 0 and the limit move by step each.
  const int64_t room = step > 0 ? COLUMN_LIMIT - (column + high) : column + low;
  if (room < 0) return false;
  const int64_t walks = std::min<int64_t>(count - 1, room / (step > 0 ? step : -step));
  if (walks <= 0) return false;
  position(u, step > 0 ? FMT_TR : FMT_TL, static_cast<int32_t>(walks * (step > 0 ? step : -step)));
  count -= static_cast<int32_t>(walks);
  r.mark = walk_mark(u);
  r.low = r.high = column_of(r.mark);
  return false;
}

}  // namespace rtlib
