// The executor's unit lookup and item decoder.
#include "rtlib/io/executor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rtlib/io/control_list.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/services/errors.h"
#include "test_support.h"

namespace rtlib {
namespace {

// Each test starts the library afresh, then shapes the console slots with one of the two helpers
// below before asking find_unit_slot which slot, unit and handle a number gets for the kind of
// statement in exec_state.kind.
class UnitLookup : public ::testing::Test {
 protected:
  void SetUp() override { test::start_library(); }

  // The terminal case: one console unit serves both directions.
  void use_one_console_unit() {
    // The slot is cleared after freeing so that it holds no dangling pointer; a null second
    // console slot is what marks the one-unit case, as the early return in use_two_console_units
    // relies on.
    free_unit(unit_table.unit[SECOND_CONSOLE_SLOT]);
    unit_table.unit[SECOND_CONSOLE_SLOT] = nullptr;
  }
  void use_two_console_units() {
    // Returning early keeps a second call from allocating another unit over the existing one.
    if (unit_table.unit[SECOND_CONSOLE_SLOT] != nullptr) return;
    // The added unit writes on handle 1 and the first console unit is moved to handle 0, so reads
    // answer slot 62 with handle 0 and writes slot 63 with handle 1, as the cases below expect.
    Unit* second = allocate_unit(CONSOLE_BUFFER_SIZE);
    set_unit_name(second, "CON");
    second->kind = KIND_TERMINAL;
    second->handle = 1;
    unit_table.unit[SECOND_CONSOLE_SLOT] = second;
    unit_table.unit[CONSOLE_SLOT]->handle = 0;
  }
};

// One lookup: n may be NO_UNIT_NUMBER for the default unit of the statement's direction.
struct LookupCase {
  const char* name;
  StatementKind kind;
  int32_t n;
  int32_t expect_slot;
  int32_t expect_handle;  // of the answered unit
};

TEST_F(UnitLookup, TwoConsoleUnits) {
  use_two_console_units();
  // Units 0 and 6 follow the direction except that unit 6 answers the output unit even for a READ,
  // unit 5 answers the input unit even for a WRITE, and a CLOSE of 0 answers the output unit.
  const LookupCase cases[] = {
      {"default output", StatementKind::Write, NO_UNIT_NUMBER, 63, 1},
      {"default input", StatementKind::Read, NO_UNIT_NUMBER, 62, 0},
      {"unit 0 write", StatementKind::Write, 0, 63, 1},
      {"unit 0 read", StatementKind::Read, 0, 62, 0},
      {"unit 5 read", StatementKind::Read, 5, 62, 0},
      {"unit 5 write", StatementKind::Write, 5, 62, 0},
      {"unit 6 write", StatementKind::Write, 6, 63, 1},
      {"unit 6 read", StatementKind::Read, 6, 63, 1},
      {"close of 0", StatementKind::Close, 0, 63, 1},
  };
  for (const LookupCase& c : cases) {
    exec_state.kind = c.kind;
    EXPECT_EQ(find_unit_slot(c.n), c.expect_slot) << c.name;
    ASSERT_NE(exec_state.unit, nullptr) << c.name;
    EXPECT_EQ(exec_state.unit, unit_table.unit[c.expect_slot]) << c.name;
    EXPECT_EQ(exec_state.unit->handle, c.expect_handle) << c.name;
  }
}

TEST_F(UnitLookup, OneConsoleUnitFollowsTheDirection) {
  use_one_console_unit();
  const LookupCase cases[] = {
      {"default output", StatementKind::Write, NO_UNIT_NUMBER, 62, 1},
      {"default input", StatementKind::Read, NO_UNIT_NUMBER, 62, 0},
      {"unit 0 read answers the output handle", StatementKind::Read, 0, 62, 1},
      {"unit 5 read", StatementKind::Read, 5, 62, 0},
      {"unit 6 write", StatementKind::Write, 6, 62, 1},
      {"unit 0 write", StatementKind::Write, 0, 62, 1},
  };
  for (const LookupCase& c : cases) {
    exec_state.kind = c.kind;
    // The position is set to 9 before each lookup so the check below shows whether that lookup
    // reset it: a WRITE through the single console unit must leave it at 0.
    unit_table.unit[CONSOLE_SLOT]->pos = 9;
    EXPECT_EQ(find_unit_slot(c.n), c.expect_slot) << c.name;
    EXPECT_EQ(unit_table.unit[CONSOLE_SLOT]->handle, c.expect_handle) << c.name;
    if (c.kind == StatementKind::Write) {
      EXPECT_EQ(unit_table.unit[CONSOLE_SLOT]->pos, 0) << c.name;
    }
  }
}

TEST_F(UnitLookup, ConnectedUnconnectedAndInternal) {
  Unit* file = allocate_unit(FILE_BUFFER_SIZE);
  file->kind = KIND_FORMATTED_SEQUENTIAL;
  file->handle = 7;
  file->last_status = 6501;
  // The unit is placed in slot 1 under number 6 directly, without an OPEN, so only the lookup is
  // exercised.
  unit_table.number[1] = 6;
  unit_table.unit[1] = file;

  exec_state.kind = StatementKind::Write;
  EXPECT_EQ(find_unit_slot(6), 1);  // an OPEN of unit 6 takes it from the console
  // A successful lookup clears the unit's last status, here 6501 to 0.
  EXPECT_EQ(file->last_status, 0);
  EXPECT_EQ(find_unit_slot(INTERNAL), INTERNAL_SLOT);
  for (StatementKind kind : {StatementKind::Close, StatementKind::Write, StatementKind::Open,
                             StatementKind::Read, StatementKind::Rewind}) {
    exec_state.kind = kind;
    EXPECT_EQ(find_unit_slot(7), NOT_CONNECTED);
    EXPECT_EQ(exec_state.unit, nullptr);
  }

  // A unit opened on the console device is served through the console slots.
  file->flags |= UNIT_ON_CONSOLE;
  exec_state.kind = StatementKind::Read;
  EXPECT_EQ(find_unit_slot(6), CONSOLE_SLOT);

  // The next test starts the library afresh: the unit would be lost, not freed.
  unit_table.unit[1] = nullptr;
  free_unit(file);
}

TEST_F(UnitLookup, UnconnectedNumberFailsForOtherStatements) {
  // With a recovery point and the error branch set, the raised error unwinds as a StatementUnwind
  // carrying its status instead of ending the process.
  RecoveryPoint recovery;
  exec_state.err_branch = true;
  exec_state.kind = StatementKind::Inquire;
  try {
    find_unit_slot(7);
    FAIL() << "no error raised";
  } catch (const StatementUnwind& unwind) {
    EXPECT_EQ(unwind.status, 6000 + 420);
  }
  // After the failure the executor is left pointing at the internal unit rather than at null.
  EXPECT_EQ(exec_state.unit, unit_table.unit[INTERNAL_SLOT]);
}

// Item decoder: one list holding every item type, inline and by address.
TEST(ItemDecoder, EveryTypeInlineAndByAddress) {
  struct Case {
    IoType type;
    int32_t size;
  };
  // The size of a complex item is that of one part: 4 for Complex8, 8 for Complex16.
  const Case cases[] = {{IoType::Int1, 1},     {IoType::Int2, 2},  {IoType::Int4, 4},
                        {IoType::Log1, 1},     {IoType::Log2, 2},  {IoType::Log4, 4},
                        {IoType::Real4, 4},    {IoType::Real8, 8}, {IoType::Complex8, 4},
                        {IoType::Complex16, 8}};
  // Sixteen aligned bytes hold the largest item, so every by-address item can point at the same
  // variable.
  alignas(16) uint8_t variable[16] = {};
  std::vector<uint8_t> list;
  auto put_address = [&list](const void* p) {
    uint8_t bytes[sizeof p];
    std::memcpy(bytes, &p, sizeof p);
    list.insert(list.end(), bytes, bytes + sizeof p);
  };
  for (const Case& c : cases) {
    // Each type appears twice: tagged inline with INLINE_SIZE value bytes, then tagged by address
    // followed by the pointer's bytes.
    list.push_back(make_tag(c.type, true));
    for (int32_t i = 0; i < INLINE_SIZE[static_cast<int>(c.type)]; ++i) list.push_back(0xA0 + i);
    list.push_back(make_tag(c.type, false));
    put_address(variable);
  }
  const char text[] = "text";
  list.push_back(0x28);  // an output character item with its 4-byte length
  put_address(text);
  // The length bytes are little-endian: 4, 0, 0, 0 gives 4, and 3, 0 below gives 3.
  list.insert(list.end(), {0x60, 4, 0, 0, 0});
  list.push_back(0x28);  // an input character item with its 2-byte length
  put_address(text);
  list.insert(list.end(), {0x40, 3, 0});
  list.push_back(make_tag(IoType::Int4, false) | TAG_ARRAY);  // 6 elements, 32-bit count
  put_address(variable);
  list.insert(list.end(), {0x06, 6, 0, 0, 0});
  list.push_back(LIST_PAUSE);

  exec_state.cursor = list.data();
  exec_state.extra = nullptr;
  for (const Case& c : cases) {
    const auto type = static_cast<int32_t>(c.type);
    // An inline item's address must be the byte just after its tag, taken before the decoder
    // advances the cursor.
    const uint8_t* value_at = exec_state.cursor + 1;
    ASSERT_EQ(next_list_item(), ListMark::Item);
    EXPECT_EQ(exec_state.item.type, type);
    EXPECT_EQ(exec_state.item.addr, value_at) << "inline " << type;
    EXPECT_EQ(exec_state.item.size, c.size);
    EXPECT_EQ(exec_state.item.count, 1);
    ASSERT_EQ(next_list_item(), ListMark::Item);
    EXPECT_EQ(exec_state.item.type, type);
    EXPECT_EQ(exec_state.item.addr, variable) << "by address " << type;
    EXPECT_EQ(exec_state.item.size, c.size);
  }
  // Both character items decode as type 10 with the lengths written above, 4 then 3.
  for (int32_t length : {4, 3}) {
    ASSERT_EQ(next_list_item(), ListMark::Item);
    EXPECT_EQ(exec_state.item.type, 10);
    EXPECT_EQ(exec_state.item.addr, reinterpret_cast<const uint8_t*>(text));
    EXPECT_EQ(exec_state.item.size, length);
    EXPECT_EQ(exec_state.item.count, 1);
  }
  ASSERT_EQ(next_list_item(), ListMark::Item);
  EXPECT_EQ(exec_state.item.count, 6);
  EXPECT_EQ(exec_state.item.size, 4);
  // The pause byte ends the list with a Pause mark rather than another item.
  EXPECT_EQ(next_list_item(), ListMark::Pause);
}

TEST(ControlListDump, ShowsEachElement) {
  // The dump shows the header byte in hex, the unit number, the next element with its four bytes
  // in hex, and the closing zero byte as end.
  const uint8_t list[] = {0x04, 20, 0, 0x4C, 1, 0, 0, 0, 0x00};
  EXPECT_EQ(dump_control_list(list, sizeof list), "hdr=04 unit=20 t3=01000000 end");
}

}  // namespace
}  // namespace rtlib
