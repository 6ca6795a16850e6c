// The handle layer: opening and its failures, the handle numbers and their limit, sizes,
// pipes, buffered handles, scratch names and the errno mapping.
#include "rtlib/io/handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace rtlib {
namespace {

// Each test starts from a set-up handle table and a temporary directory; make_file, path and
// contents name, fill and read files within dir_.
class Handles : public ::testing::Test, protected test::TempFiles {
 protected:
  void SetUp() override {
    ASSERT_TRUE(handles_init());
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    handles_init();  // closes what a test left open
  }
};

// Several operating system codes share one library code; EWOULDBLOCK stands for a refused lock.
TEST(HandleErrnoMapping, OperatingSystemCodesMapToLibraryCodes) {
  const struct {
    const char* name;
    int os_error;
    int32_t expect;
  } cases[] = {
      {"ENOENT", ENOENT, 2},    {"ENOTDIR", ENOTDIR, 2},   {"EBADF", EBADF, 9},
      {"EACCES", EACCES, 13},   {"EPERM", EPERM, 13},      {"EROFS", EROFS, 13},
      {"ETXTBSY", ETXTBSY, 13}, {"lock", EWOULDBLOCK, 13}, {"EEXIST", EEXIST, 17},
      {"EMFILE", EMFILE, 24},   {"ENFILE", ENFILE, 24},    {"ENOSPC", ENOSPC, 28},
      {"EDQUOT", EDQUOT, 28},   {"EFBIG", EFBIG, 28},      {"EIO", EIO, 22},
      {"EPIPE", EPIPE, 22},     {"EISDIR", EISDIR, 13},
  };
  for (const auto& c : cases) EXPECT_EQ(library_errno(c.os_error), c.expect) << c.name;
}

// Handles 0 to 2 are entered at set-up, so the first opened file gets 3 and the second 4, and once
// 3 is closed the next open takes 3 again; closing 99, which is not entered, gives -1 and
// HERR_BAD_HANDLE.
TEST_F(Handles, StandardHandlesAreEnteredAndFilesTakeTheLowestFreeNumber) {
  for (int32_t h = 0; h < 3; ++h) EXPECT_NE(handle_table.entry(h), nullptr) << h;
  const std::string a = make_file("a", "x");
  const int32_t first = file_open(a.c_str(), OPEN_READ, SHARE_DENYNONE, 0);
  const int32_t second = file_open(a.c_str(), OPEN_READ, SHARE_DENYNONE, 0);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 4);
  EXPECT_EQ(file_close(first), 0);
  EXPECT_EQ(file_open(a.c_str(), OPEN_READ, SHARE_DENYNONE, 0), 3);
  EXPECT_EQ(file_close(99), -1);
  EXPECT_EQ(handle_errors.last_errno, HERR_BAD_HANDLE);
}

TEST_F(Handles, ClosingAStandardHandleKeepsTheProcessDescriptor) {
  // Closing handle 1 succeeds, yet descriptor 1 stays open and its table entry remains.
  EXPECT_EQ(file_close(1), 0);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
  EXPECT_NE(handle_table.entry(1), nullptr);
}

TEST_F(Handles, OpenFailuresSetLastErrno) {
  const std::string existing = make_file("existing", "data");
  const std::string read_only = make_file("readonly", "data", 0444);
  const std::string missing = path("missing");
  // A path that goes through a plain file fails like a missing one, with HERR_NO_FILE.
  const std::string through_file = existing + "/x";
  const struct {
    const char* name;
    std::string file;
    int32_t flags;
    int32_t expect;
  } cases[] = {
      {"old file missing", missing, OPEN_READWRITE, HERR_NO_FILE},
      {"path through a file", through_file, OPEN_READ, HERR_NO_FILE},
      {"new file exists", existing, OPEN_READWRITE | OPEN_NEW, HERR_EXISTS},
      {"directory", dir_, OPEN_READ, HERR_ACCESS},
      {"read-only file for writing", read_only, OPEN_WRITE, HERR_ACCESS},
      {"read-only file for reading and writing", read_only, OPEN_READWRITE, HERR_ACCESS},
  };
  for (const auto& c : cases) {
    // Reset before each case, so last_errno reflects only that call.
    handle_errors.reset();
    EXPECT_EQ(file_open(c.file.c_str(), c.flags, SHARE_DENYNONE, 0), -1) << c.name;
    EXPECT_EQ(handle_errors.last_errno, c.expect) << c.name;
  }
  // The same read-only file still opens for reading, and OPEN_NEW creates the missing file empty.
  EXPECT_GE(file_open(read_only.c_str(), OPEN_READ, SHARE_DENYNONE, 0), 3);
  EXPECT_GE(file_open(missing.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0), 3);
  EXPECT_EQ(contents(missing), "");
}

TEST_F(Handles, ShareModesConflictAsLocks) {
  const std::string f = make_file("shared", "data");
  const struct {
    const char* name;
    int32_t held;
    int32_t asked;
    bool opens;
  } cases[] = {
      {"deny both, then deny none", SHARE_DENYRW, SHARE_DENYNONE, true},  // no lock asked
      {"deny both, then deny both", SHARE_DENYRW, SHARE_DENYRW, false},
      {"deny write, then deny read", SHARE_DENYWR, SHARE_DENYRD, false},
      {"deny read, then deny read", SHARE_DENYRD, SHARE_DENYRD, true},
      {"compat, then deny both", SHARE_COMPAT, SHARE_DENYRW, true},
  };
  // Each case holds one open with the first mode and tries a second with the other; the second is
  // closed only when it opened, the first always.
  for (const auto& c : cases) {
    const int32_t held = file_open(f.c_str(), OPEN_READWRITE, c.held, 0);
    ASSERT_GE(held, 3) << c.name;
    const int32_t asked = file_open(f.c_str(), OPEN_READWRITE, c.asked, 0);
    if (c.opens) {
      EXPECT_GE(asked, 3) << c.name;
      file_close(asked);
    } else {
      EXPECT_EQ(asked, -1) << c.name;
      EXPECT_EQ(handle_errors.last_errno, HERR_ACCESS) << c.name;
    }
    file_close(held);
  }
}

TEST_F(Handles, TableHoldsAtMost2048Handles) {
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The soft limit is raised to HANDLE_MAX + 64 when the hard limit allows, else the test is
  // skipped, so the table's limit is reached before the process's.
  const rlim_t wanted = HANDLE_MAX + 64;
  if (limit.rlim_cur < wanted) {
    if (limit.rlim_max < wanted) GTEST_SKIP() << "descriptor limit too low";
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  }
  int32_t opened = 0;
  int32_t h = 0;
  while ((h = file_open("/dev/null", OPEN_READ, SHARE_DENYNONE, 0)) != -1) ++opened;
  // Handles 0 to 2 are taken, so HANDLE_MAX - 3 opens succeed before HERR_TOO_MANY.
  EXPECT_EQ(opened, HANDLE_MAX - 3);
  EXPECT_EQ(handle_errors.last_errno, HERR_TOO_MANY);
  const int spare = dup(0);
  // A full table also refuses to enter a descriptor, answering -1; the test closes that descriptor
  // itself.
  EXPECT_EQ(handle_enter(spare), -1);
  close(spare);
  // The opened handles are closed before the old limit comes back.
  handles_init();
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST_F(Handles, SetSizeExtendsWithZerosOrCutsAndKeepsThePosition) {
  // "extend by many pieces" grows 100 bytes to 12393; "cut" leaves the position at 4000, past the
  // new end at 1000, and that position is still reported.
  const struct {
    const char* name;
    int32_t initial;
    int32_t position;
    int32_t size;
  } cases[] = {
      {"extend by many pieces", 100, 40, 100 + 3 * 4096 + 5},
      {"extend from empty", 0, 0, 10},
      {"cut", 5000, 4000, 1000},
      {"cut to nothing", 50, 50, 0},
      {"same size", 30, 7, 30},
  };
  for (const auto& c : cases) {
    std::string initial(static_cast<size_t>(c.initial), 'a');
    const std::string f = make_file("sized", initial);
    const int32_t h = file_open(f.c_str(), OPEN_READWRITE, SHARE_DENYNONE, 0);
    ASSERT_GE(h, 3) << c.name;
    ASSERT_EQ(file_seek(h, c.position, SEEK_FROM_START), c.position) << c.name;
    EXPECT_EQ(file_set_size(h, c.size), 0) << c.name;
    // The position after set_size must be the one sought before it.
    EXPECT_EQ(file_seek(h, 0, SEEK_FROM_CURRENT), c.position) << c.name;
    file_close(h);
    // Expected contents: the first min(initial, size) bytes of 'a', then zero bytes up to size.
    std::string expect = initial.substr(0, static_cast<size_t>(std::min(c.initial, c.size)));
    expect.resize(static_cast<size_t>(c.size), '\0');
    EXPECT_TRUE(contents(f) == expect) << c.name;
  }
}

// Positions and sizes are 64-bit: a sparse file of 5 GiB is cut to 3 GiB and a few bytes,
// extended, written and read at its end.
TEST_F(Handles, PositionsAndSizesBeyond2GiB) {
  constexpr int64_t GIB = int64_t{1} << 30;
  const std::string f = make_file("large", "");
  // resize_file makes a 5 GiB file without writing its bytes.
  std::filesystem::resize_file(f, 5 * GIB);
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE, SHARE_DENYNONE, 0);
  ASSERT_GE(h, 3);
  ASSERT_EQ(file_set_size(h, 3 * GIB + 5), 0);
  EXPECT_EQ(std::filesystem::file_size(f), static_cast<uintmax_t>(3 * GIB + 5));
  ASSERT_EQ(file_set_size(h, 3 * GIB + 9), 0);  // 4 zero bytes added
  EXPECT_EQ(std::filesystem::file_size(f), static_cast<uintmax_t>(3 * GIB + 9));
  EXPECT_EQ(file_seek(h, 0, SEEK_FROM_END), 3 * GIB + 9);
  // From 3 GiB + 9, back 2 is 3 GiB + 7; writing "ab" there ends at 3 GiB + 9.
  EXPECT_EQ(file_seek(h, -2, SEEK_FROM_CURRENT), 3 * GIB + 7);
  EXPECT_EQ(file_write(h, "ab", 2), 2);
  EXPECT_EQ(file_seek(h, 0, SEEK_FROM_CURRENT), 3 * GIB + 9);
  EXPECT_EQ(file_seek(h, 3 * GIB + 5, SEEK_FROM_START), 3 * GIB + 5);
  char back[4];
  EXPECT_EQ(file_read(h, back, 4), 4);
  // From 3 GiB + 5 the four bytes are the two zeros added and then "ab".
  EXPECT_EQ(std::string(back, 4), std::string("\0\0ab", 4));
  file_close(h);
}

TEST_F(Handles, SetSizeOnAReadOnlyHandleIsRefused) {
  const std::string f = make_file("ro", "some bytes");
  const int32_t h = file_open(f.c_str(), OPEN_READ, SHARE_DENYNONE, 0);
  // A read-only handle refuses set_size with -1 and a write with 0 bytes written, both with
  // HERR_ACCESS, and the file keeps its bytes.
  EXPECT_EQ(file_set_size(h, 0), -1);
  EXPECT_EQ(handle_errors.last_errno, HERR_ACCESS);
  EXPECT_EQ(file_write(h, "x", 1), 0);
  EXPECT_EQ(handle_errors.last_errno, HERR_ACCESS);
  EXPECT_EQ(contents(f), "some bytes");
}

TEST_F(Handles, PipeWithoutWriterReadsAsEndOfFile) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int32_t reader = handle_enter(fds[0]);
  const int32_t writer = handle_enter(fds[1]);
  // file_is_pipe answers 1 for the read end.
  EXPECT_EQ(file_is_pipe(reader), 1);
  EXPECT_EQ(file_write(writer, "ab", 2), 2);
  file_close(writer);
  char buffer[8];
  // After the writer closes, the first read gets the 2 waiting bytes and the second gets 0, the
  // end of file.
  EXPECT_EQ(file_read(reader, buffer, sizeof buffer), 2);
  EXPECT_EQ(file_read(reader, buffer, sizeof buffer), 0);
}

TEST_F(Handles, WriteToPipeWithoutReaderFailsWithoutEndingTheProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int32_t writer = handle_enter(fds[1]);
  // The read end is closed before the write, so the pipe has no reader.
  close(fds[0]);
  // The write reports 0 bytes and HERR_INVALID, with EPIPE kept as last_os_error, and the test
  // process goes on.
  EXPECT_EQ(file_write(writer, "abc", 3), 0);
  EXPECT_EQ(handle_errors.last_errno, HERR_INVALID);
  EXPECT_EQ(handle_errors.last_os_error, EPIPE);
}

TEST_F(Handles, DiskFullIsReported) {
  const int32_t h = file_open("/dev/full", OPEN_WRITE, SHARE_DENYNONE, 0);
  ASSERT_GE(h, 3);
  // /dev/full is a device but not a terminal; writing to it reports 0 bytes and HERR_DISK_FULL.
  EXPECT_EQ(file_is_device(h), 1);
  EXPECT_EQ(file_is_terminal(h), 0);
  EXPECT_EQ(file_write(h, "abc", 3), 0);
  EXPECT_EQ(handle_errors.last_errno, HERR_DISK_FULL);
}

// Beyond the file-size limit a write fails like one on a full disk (the signal that would
// end the process is ignored), after the bytes that fit.
TEST_F(Handles, FileSizeLimitIsDiskFull) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const std::string f = path("limited");
  // The file is opened before the limit is lowered to 10 bytes.
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0);
  rlimit limit = saved;
  limit.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int32_t written = file_write(h, "0123456789abcdef", 16);
  // last_errno is read at once, and the limit goes back before any check so nothing after the
  // write runs under it.
  const int32_t errno_after = handle_errors.last_errno;
  setrlimit(RLIMIT_FSIZE, &saved);
  // 10 of the 16 bytes fit under the limit.
  EXPECT_EQ(written, 10);
  EXPECT_EQ(errno_after, HERR_DISK_FULL);
  EXPECT_EQ(contents(f), "0123456789");
}

// Bytes waiting in a pipe, taken without waiting.
std::string waiting_in(int fd) {
  std::string bytes;
  char buffer[256];
  const int flags = fcntl(fd, F_GETFL);
  // The descriptor is nonblocking only for the loop, which reads until nothing waits or the end is
  // reached, then gets its old flags back; so the answer is "" instead of a wait.
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  fcntl(fd, F_SETFL, flags);
  return bytes;
}

// -1 when stat fails.
int64_t file_size(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? st.st_size : -1;
}

// A buffered handle writes whole blocks: a block that fills is written at once, the rest
// when asked or at close.
TEST_F(Handles, BlocksReachTheFileWholeWhenFullOrWrittenOut) {
  const std::string f = path("blocks");
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0);
  ASSERT_EQ(file_set_block(h, 16), 0);
  // Block 16: these 10 bytes stay in the block, file size 0; 6 more fill it and all 16 reach the
  // file; "xyz" waits until the flush makes 19; the 40 bytes and the final "!" all reach the file
  // by the close.
  EXPECT_EQ(file_write(h, "0123456789", 10), 10);
  EXPECT_EQ(file_size(f), 0);
  EXPECT_EQ(file_write(h, "abcdef", 6), 6);
  EXPECT_EQ(file_size(f), 16);
  EXPECT_EQ(file_write(h, "xyz", 3), 3);
  EXPECT_EQ(file_size(f), 16);
  EXPECT_EQ(file_flush(h), 0);
  EXPECT_EQ(file_size(f), 19);
  EXPECT_EQ(file_write(h, std::string(40, '-').c_str(), 40), 40);  // larger than a block
  EXPECT_EQ(file_write(h, "!", 1), 1);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_EQ(contents(f), "0123456789abcdefxyz" + std::string(40, '-') + "!");
}

// Reading ahead is invisible: positions count from the first byte not handed out, a size
// change keeps that position, and a write goes on from it.
TEST_F(Handles, BlocksReadAheadAndGiveBackWhatWasNotTaken) {
  const std::string f = make_file("ahead", "0123456789abcdefghij");
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE, SHARE_DENYNONE, 0);
  ASSERT_EQ(file_set_block(h, 8), 0);
  char buffer[8] = {};
  // The block reads ahead, but the reported position is 3, the first byte not handed out.
  EXPECT_EQ(file_read(h, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(file_seek(h, 0, SEEK_FROM_CURRENT), 3);
  EXPECT_EQ(file_read(h, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "345");
  // Cutting to 12 keeps the position at 6, so the next read gives "67" and the write at 8 puts
  // "XY" over "89", leaving "01234567XYab".
  EXPECT_EQ(file_set_size(h, 12), 0);
  EXPECT_EQ(file_read(h, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "67");
  EXPECT_EQ(file_write(h, "XY", 2), 2);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_EQ(contents(f), "01234567XYab");
}

// The ordered gathered block goes out before any transfer on another handle (an open
// included); a write-out that finds the disk full does not fail the call that caused it
// but is kept. A gathered block that is not ordered waits until it is full or written out.
TEST_F(Handles, OrderedHandleGoesOutBeforeOtherTransfersAndKeepsItsFailure) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int32_t out = handle_enter(fds[1]);
  ASSERT_EQ(gather_output(out, 64, true), 0);
  const std::string f = make_file("other", "abc");
  // "first" waits in the block until the open of another file sends it to the pipe.
  EXPECT_EQ(file_write(out, "first", 5), 5);
  const int32_t opened = file_open(f.c_str(), OPEN_READ, SHARE_DENYNONE, 0);
  EXPECT_EQ(waiting_in(fds[0]), "first");
  EXPECT_EQ(file_close(opened), 0);
  const int32_t other = file_open(f.c_str(), OPEN_READWRITE, SHARE_DENYNONE, 0);
  // Written after that open, "prompt" waits until the read on other sends it; "more" goes out with
  // the write on other.
  EXPECT_EQ(file_write(out, "prompt", 6), 6);
  EXPECT_EQ(waiting_in(fds[0]), "");
  char buffer[4];
  EXPECT_EQ(file_read(other, buffer, 1), 1);
  EXPECT_EQ(waiting_in(fds[0]), "prompt");
  EXPECT_EQ(file_write(out, "more", 4), 4);
  EXPECT_EQ(file_write(other, "x", 1), 1);
  EXPECT_EQ(waiting_in(fds[0]), "more");
  // The pipe's read end is closed once its checks are done.
  close(fds[0]);

  const int32_t full = file_open("/dev/full", OPEN_WRITE, SHARE_DENYNONE, 0);
  // With /dev/full gathering in order, the write on other sends out its "abc", which fails with
  // ENOSPC; other's write still succeeds with HERR_NONE, and take_failure hands ENOSPC over once,
  // then 0.
  ASSERT_EQ(gather_output(full, 64, true), 0);
  EXPECT_EQ(file_write(full, "abc", 3), 3);
  EXPECT_EQ(file_write(other, "y", 1), 1);  // its own transfer succeeds
  EXPECT_EQ(handle_errors.last_errno, HERR_NONE);
  EXPECT_EQ(gathered_block.take_failure(), ENOSPC);
  EXPECT_EQ(gathered_block.take_failure(), 0);
  EXPECT_EQ(file_write(full, "abc", 3), 3);
  // A flush fails itself, with HERR_DISK_FULL, and keeps ENOSPC as well.
  EXPECT_EQ(file_flush(full), -1);
  EXPECT_EQ(handle_errors.last_errno, HERR_DISK_FULL);
  EXPECT_EQ(gathered_block.take_failure(), ENOSPC);

  // Not ordered, the block goes out neither with the write on other nor with write_out_gathered,
  // only with the flush.
  ASSERT_EQ(gather_output(full, 64, false), 0);
  EXPECT_EQ(file_write(full, "abc", 3), 3);
  EXPECT_EQ(file_write(other, "z", 1), 1);
  write_out_gathered();
  EXPECT_EQ(gathered_block.take_failure(), 0);  // not written out yet
  EXPECT_EQ(file_flush(full), -1);
  EXPECT_EQ(gathered_block.take_failure(), ENOSPC);
  EXPECT_EQ(file_set_block(full, 0), 0);
}

// The quick append joins a line end and a record to the gathered block while both fit
// with a byte to spare (a block that fills is written out by the plain write); another
// handle, a failure still to be reported, a block that is gone and a gathering handle
// opened for reading are left to the plain write.
TEST_F(Handles, QuickAppendTakesOnlyWhatTheGatheredBlockHoldsWithRoomToSpare) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int32_t out = handle_enter(fds[1]);
  // A 16-byte ordered block on the pipe's write end.
  ASSERT_EQ(gather_output(out, 16, true), 0);
  const auto* record = reinterpret_cast<const uint8_t*>("abcdefghijklmnop");
  // out + 1 is another handle, so the append is refused.
  EXPECT_FALSE(gathered_append(out + 1, "\r\n", 2, record, 3, true));
  // "\r\n" and 3 bytes make 5, and whole follows to 5; the 4-byte piece after it, passed false,
  // brings the length to 9 but leaves whole at 5.
  EXPECT_TRUE(gathered_append(out, "\r\n", 2, record, 3, true));
  EXPECT_TRUE(gathered_append(out, "", 0, record, 4, false));  // a piece of a long record
  EXPECT_EQ(gathered_length(), 9);
  EXPECT_EQ(gathered_block.whole, 5);
  EXPECT_FALSE(gathered_append(out, "\r\n", 2, record, 5, true));  // would fill the block
  // 9 + 2 + 4 is 15, one byte to spare, and whole moves to 15.
  EXPECT_TRUE(gathered_append(out, "\r\n", 2, record, 4, true));
  EXPECT_EQ(gathered_block.whole, 15);
  // Nothing reaches the pipe until the flush.
  EXPECT_EQ(waiting_in(fds[0]), "");
  EXPECT_EQ(file_flush(out), 0);
  EXPECT_EQ(waiting_in(fds[0]), "\r\nabcabcd\r\nabcd");
  gathered_block.failure = EIO;
  // A failure still to be reported makes the append refuse.
  EXPECT_FALSE(gathered_append(out, "", 0, record, 1, true));
  gathered_block.failure = 0;
  EXPECT_EQ(file_close(out), 0);
  // After the close the block is gone, so the append refuses.
  EXPECT_FALSE(gathered_append(out, "", 0, record, 1, true));

  const int32_t in = handle_enter(fds[0]);
  ASSERT_EQ(gather_output(in, 16, true), 0);
  // A gathering handle entered on the read end is refused too.
  EXPECT_FALSE(gathered_append(in, "", 0, record, 1, true));
}

// A file cut by another process while a buffered handle reads it: growing it again puts
// the zero bytes at the end of the file, not through the block at a later position.
TEST_F(Handles, SizeChangeOfABufferedHandleWritesItsZerosAtTheEnd) {
  const std::string f = make_file("cut", "line one\r\nline two\r\n");
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE, SHARE_DENYNONE, 0);
  ASSERT_EQ(file_set_block(h, 64), 0);
  char buffer[10];
  // The first 10 bytes are read through a 64-byte block.
  EXPECT_EQ(file_read(h, buffer, 10), 10);
  // truncate cuts the file to 4 bytes behind the handle's back, as another process would.
  ASSERT_EQ(truncate(f.c_str(), 4), 0);
  // Growing to 10 writes zeros from byte 4 to 10; the position stays 10 and "new\r\n" follows the
  // zeros.
  EXPECT_EQ(file_set_size(h, 10), 0);
  EXPECT_EQ(file_seek(h, 0, SEEK_FROM_CURRENT), 10);
  EXPECT_EQ(file_write(h, "new\r\n", 5), 5);
  EXPECT_EQ(file_close(h), 0);
  EXPECT_EQ(contents(f), std::string("line") + std::string(6, '\0') + "new\r\n");
}

// A terminal delivers lines by itself only in canonical mode.
TEST_F(Handles, TerminalsAndTheirLineMode) {
  int master;
  int slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The slave side of the pseudo terminal is entered; the master is closed at the end.
  const int32_t h = handle_enter(slave);
  EXPECT_EQ(file_is_device(h), 1);
  EXPECT_EQ(file_is_terminal(h), 1);
  termios t;
  tcgetattr(slave, &t);
  // With canonical mode on file_delivers_lines answers 1; with it off, 0.
  t.c_lflag |= ICANON;
  tcsetattr(slave, TCSANOW, &t);
  EXPECT_EQ(file_delivers_lines(h), 1);
  t.c_lflag &= ~ICANON;
  tcsetattr(slave, TCSANOW, &t);
  EXPECT_EQ(file_delivers_lines(h), 0);
  file_close(h);
  close(master);
}

TEST_F(Handles, BytesPassUnchangedInEitherMode) {
  const std::string f = path("bytes");
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0);
  // Switching to text answers the mode before it, MODE_BINARY.
  EXPECT_EQ(file_set_binary(h, MODE_TEXT), MODE_BINARY);  // files open binary
  const char bytes[] = "a\nb\r\n\x1a\r\n";
  // Eight bytes with LF, CR LF and 0x1A, leaving out the literal's NUL, come back unchanged even
  // in text mode.
  EXPECT_EQ(raw_write(h, bytes, 8), 8);
  EXPECT_EQ(file_seek(h, 0, SEEK_FROM_START), 0);
  char back[16];
  EXPECT_EQ(raw_read(h, back, sizeof back), 8);
  EXPECT_EQ(std::string(back, 8), std::string(bytes, 8));
  // The raw write switches a standard handle to binary for the one call only.
  file_set_binary(1, MODE_TEXT);
  raw_write(1, "", 0);
  // Handle 1 is still text after the raw write, as this call's answer, the mode before it, shows.
  EXPECT_EQ(file_set_binary(1, MODE_TEXT), MODE_TEXT);
}

TEST_F(Handles, ExistsAnswersZeroForExistingAndWritableNames) {
  const std::string plain = make_file("plain", "x");
  const std::string read_only = make_file("ro", "x", 0444);
  const struct {
    const char* name;
    std::string file;
    // write 2 asks that the name may be written; 0 asks only that it exists.
    int32_t write;
    int32_t expect;
    int32_t expect_errno;
  } cases[] = {
      {"existing", plain, 0, 0, 0},
      {"existing, writable", plain, 2, 0, 0},
      {"read-only", read_only, 0, 0, 0},
      {"read-only, writable asked", read_only, 2, -1, HERR_ACCESS},
      {"missing", path("none"), 0, -1, HERR_NO_FILE},
  };
  for (const auto& c : cases) {
    handle_errors.reset();
    EXPECT_EQ(file_exists(c.file.c_str(), c.write), c.expect) << c.name;
    EXPECT_EQ(handle_errors.last_errno, c.expect_errno) << c.name;
  }
}

TEST_F(Handles, ScratchNameTakesTheNextFreeLetter) {
  char digits[8];
  // The expected name ends in the process number modulo 100000 as five digits.
  std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(getpid() % 100000));
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string name = path("ZZXXXXXX");
    // Each letter from a to z is taken by making its file, so the next call moves to the next
    // letter.
    ASSERT_EQ(file_temp_name(name.data()), 0) << letter;
    EXPECT_EQ(name, path("ZZ") + letter + digits);
    // make_file takes a name within dir_, so dir_ and its slash are cut off.
    make_file(name.substr(dir_.size() + 1).c_str(), "");
  }
  std::string name = path("ZZXXXXXX");
  // With all 26 letters taken the call fails with HERR_EXISTS.
  EXPECT_EQ(file_temp_name(name.data()), -1);
  EXPECT_EQ(handle_errors.last_errno, HERR_EXISTS);
  char too_short[] = "ZZXX";
  // A template too short for the name also fails.
  EXPECT_EQ(file_temp_name(too_short), -1);
}

TEST_F(Handles, DeleteRemovesTheFile) {
  const std::string f = make_file("gone", "x");
  EXPECT_EQ(file_delete(f.c_str()), 0);
  // The second delete finds no file: -1 with HERR_NO_FILE.
  EXPECT_EQ(file_delete(f.c_str()), -1);
  EXPECT_EQ(handle_errors.last_errno, HERR_NO_FILE);
}

}  // namespace
}  // namespace rtlib
