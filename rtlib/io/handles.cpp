// The handle layer on POSIX: each handle holds a file descriptor; handles 0, 1 and 2 are
// descriptors 0, 1 and 2. Bytes pass unchanged in both directions. Every failure answers
// -1 (or a short count for writes) and leaves last_errno and last_os_error set.
#include "rtlib/io/handles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

namespace rtlib {

HandleTable handle_table;
HandleErrors handle_errors;
GatheredBlock gathered_block;

namespace {

constexpr int32_t ZERO_PIECE = 4096;
constexpr uint32_t STANDARD_FLAGS = HANDLE_OPEN | HANDLE_WRITABLE | HANDLE_TEXT;

// Records the failure errno and answers -1.
int32_t fail(int os_error) {
  handle_errors.last_os_error = os_error;
  handle_errors.last_errno = library_errno(os_error);
  return -1;
}

int32_t fail_bad_handle() { return fail(EBADF); }

// A write (or the close that reports a write's failure) lost bytes.
int32_t fail_write(int os_error) {
  fail(os_error);
  handle_errors.write_error = os_error;
  return -1;
}

uint32_t kind_flags(int fd, const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return isatty(fd) ? HANDLE_DEVICE | HANDLE_TERMINAL : HANDLE_DEVICE;
  if (S_ISFIFO(st.st_mode)) return HANDLE_PIPE;
  return 0;
}

uint32_t kind_flags(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? kind_flags(fd, st) : 0;
}

// Adds a block of free entries; false when the table is full or memory is short.
bool add_block() {
  HandleTable& t = handle_table;
  if (t.block_count == HANDLE_BLOCK_COUNT) return false;
  auto* block = static_cast<HandleEntry*>(std::calloc(HANDLE_BLOCK, sizeof(HandleEntry)));
  if (block == nullptr) return false;
  for (int32_t i = 0; i < HANDLE_BLOCK; ++i) block[i].fd = -1;
  t.blocks[t.block_count++] = block;
  return true;
}

// The lowest free handle number, adding a block when every entry is in use; -1 when the
// table is full or the block cannot be had.
int32_t free_handle() {
  HandleTable& t = handle_table;
  if (t.block_count == 0 && !handles_init()) return -1;
  for (int32_t b = 0; b < t.block_count; ++b) {
    for (int32_t i = 0; i < HANDLE_BLOCK; ++i) {
      if (!(t.blocks[b][i].flags & HANDLE_OPEN)) return b * HANDLE_BLOCK + i;
    }
  }
  if (!add_block()) return -1;
  return HANDLE_BLOCK * (t.block_count - 1);
}

// The open entry of h. A library used before start-up still reaches the standard
// handles: the table is made on first use.
HandleEntry* open_entry(int32_t h) {
  if (handle_table.block_count == 0) handles_init();
  return handle_table.entry(h);
}

HandleEntry& slot(int32_t h) { return handle_table.blocks[h / HANDLE_BLOCK][h % HANDLE_BLOCK]; }

// Waits until a descriptor in non-blocking mode can go on (events POLLIN or POLLOUT).
void wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// The lock that a sharing mode asks for, 0 for none.
int lock_for_share(int32_t share) {
  switch (share) {
    case SHARE_DENYRW:
    case SHARE_DENYWR: return LOCK_EX;
    case SHARE_DENYRD: return LOCK_SH;
    default: return 0;
  }
}

// A regular file without any write permission bit is read-only for every user, the
// super-user included.
bool read_only_file(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Writes n bytes at p to the descriptor, going on after short writes; answers the count
// written (short after a failure, last_errno set).
int32_t write_fully(int fd, const uint8_t* p, int32_t n) {
  int32_t done = 0;
  while (done < n) {
    const ssize_t r = write(fd, p + done, static_cast<size_t>(n - done));
    if (r > 0) {
      done += static_cast<int32_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && errno == EAGAIN) {
      wait_ready(fd, POLLOUT);
    } else {
      fail_write(r < 0 ? errno : EIO);
      break;
    }
  }
  return done;
}

// One read of up to n bytes; 0 at the end of the input (a broken pipe included), -1 after
// a failure.
int32_t read_some(int fd, void* buffer, int32_t n) {
  for (;;) {
    const ssize_t r = read(fd, buffer, static_cast<size_t>(n));
    if (r >= 0) return static_cast<int32_t>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      wait_ready(fd, POLLIN);
      continue;
    }
    if (errno == EPIPE) return 0;  // a broken pipe is the end of the input
    return fail(errno);
  }
}

bool is_gathered(int32_t h) { return h == gathered_block.handle; }

// Writes out the bytes gathered in the block of h: 0, or -1 when the write fell short (the
// bytes are dropped; for the gathered block the failure is kept, unless the reader has
// gone, which is no failure of the program).
int32_t write_out(int32_t h, HandleEntry* e) {
  HandleBlock* b = e->block;
  if (b == nullptr || b->reading || b->length == 0) return 0;
  const int32_t n = b->length;
  b->length = 0;
  if (is_gathered(h)) gathered_block.whole = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // a signal handler sees it empty
  const int32_t written = write_fully(e->fd, b->bytes, n);
  if (written == n) return 0;
  if (is_gathered(h) && handle_errors.write_error != 0 && handle_errors.write_error != EPIPE) {
    gathered_block.failure = handle_errors.write_error;
    gathered_block.failed_at = written;
  }
  return -1;
}

// Writes out a block that is full (incoming more bytes do not fit). The gathered block
// keeps the pieces of a record still being built for its next write-out, so that its
// output only ever ends with whole records, unless they would not fit beside the bytes
// that come.
int32_t write_out_full(int32_t h, HandleEntry* e, int32_t incoming) {
  HandleBlock* b = e->block;
  const int32_t whole = gathered_block.whole;
  if (!is_gathered(h) || whole <= 0 || whole >= b->length ||
      b->length - whole + incoming > b->capacity) {
    return write_out(h, e);
  }
  const int32_t tail = b->length - whole;
  b->length = whole;
  const int32_t result = write_out(h, e);
  std::memmove(b->bytes, b->bytes + whole, static_cast<size_t>(tail));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  b->length = tail;
  return result;
}

// Gives back what the block of e read ahead and nobody took: the file position goes back
// to the first byte not handed out.
void give_back(HandleEntry* e) {
  HandleBlock* b = e->block;
  if (b == nullptr || !b->reading) return;
  const int32_t unread = b->length - b->next;
  if (unread > 0) lseek(e->fd, -static_cast<off_t>(unread), SEEK_CUR);
  *b = HandleBlock{b->bytes, b->capacity};
}

// Before a transfer on h (any other handle, or -1 for an open): what the ordered gathered
// block holds goes out first.
void write_out_ordered(int32_t h) {
  const int32_t gathered = gathered_block.handle;
  if (gathered < 0 || gathered == h || !gathered_block.ordered) return;
  if (HandleEntry* e = handle_table.entry(gathered)) {
    // An empty block (the common case before a file READ) has nothing to write out.
    const HandleBlock* b = e->block;
    if (b == nullptr || b->reading || b->length == 0) return;
    const HandleErrors saved = handle_errors;  // the transfer's own errors are what count
    write_out(gathered, e);
    handle_errors = saved;
  }
}

void free_block(HandleEntry* e) {
  HandleBlock* block = e->block;
  if (block == nullptr) return;
  e->block = nullptr;  // gone for a signal handler before it is freed
  if (gathered_block.block == block) gathered_block.block = nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::free(block->bytes);
  delete block;
}

// Writes to a buffered handle: the bytes join the block (a write larger than the block
// goes straight through after it).
int32_t block_write(int32_t h, HandleEntry* e, const uint8_t* p, int32_t n) {
  HandleBlock* b = e->block;
  const bool gathered = is_gathered(h);
  if (gathered && gathered_block.failure != 0) return n;  // dropped until it is reported
  give_back(e);
  if (b->length + n > b->capacity && write_out_full(h, e, n) != 0) return gathered ? n : 0;
  if (n >= b->capacity) {
    const int32_t written = write_fully(e->fd, p, n);
    if (written < n && gathered) {
      if (handle_errors.write_error != EPIPE) gathered_block.failure = handle_errors.write_error;
      return n;
    }
    return written;
  }
  std::memcpy(b->bytes + b->length, p, static_cast<size_t>(n));
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the bytes are in before they count
  b->length += n;
  if (b->length == b->capacity && write_out_full(h, e, 0) != 0 && !gathered) return 0;
  return n;
}

// Writes n zero bytes at the descriptor's position; false after a failure.
bool write_zeros(int fd, int64_t n) {
  static const uint8_t zeros[ZERO_PIECE] = {};
  while (n > 0) {
    const int32_t piece = n < ZERO_PIECE ? static_cast<int32_t>(n) : ZERO_PIECE;
    if (write_fully(fd, zeros, piece) < piece) return false;
    n -= piece;
  }
  return true;
}

// Writes n bytes from a signal handler: write(2) only, no error kept.
void write_on_signal(int fd, const uint8_t* p, int32_t n) {
  while (n > 0) {
    const ssize_t r = write(fd, p, static_cast<size_t>(n));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    p += r;
    n -= static_cast<int32_t>(r);
  }
}

// Reads from a buffered handle: from the bytes read ahead, refilled by one read of the
// block size (a read as large as the block goes straight through).
int32_t block_read(int32_t h, HandleEntry* e, void* buffer, int32_t n) {
  HandleBlock* b = e->block;
  if (!b->reading) {
    if (write_out(h, e) != 0) return -1;
    b->reading = true;
    b->length = b->next = 0;
  }
  if (b->next == b->length) {
    if (n >= b->capacity) return read_some(e->fd, buffer, n);
    const int32_t got = read_some(e->fd, b->bytes, b->capacity);
    if (got <= 0) return got;
    b->length = got;
    b->next = 0;
  }
  const int32_t k = std::min(n, b->length - b->next);
  std::memcpy(buffer, b->bytes + b->next, static_cast<size_t>(k));
  b->next += k;
  return k;
}

}  // namespace

int32_t library_errno(int os_error) {
  switch (os_error) {
    case 0: return HERR_NONE;
    case ENOENT:
    case ENOTDIR: return HERR_NO_FILE;
    case EBADF: return HERR_BAD_HANDLE;
    case EACCES:
    case EISDIR:  // a directory is no file to open: access denied, as to any such name
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK:  // a lock held by another open
      return HERR_ACCESS;
    case EEXIST: return HERR_EXISTS;
    case EMFILE:
    case ENFILE: return HERR_TOO_MANY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // beyond the file-size limit of the process
      return HERR_DISK_FULL;
    default: return HERR_INVALID;
  }
}

void HandleTable::reset() {
  for (int32_t b = 0; b < block_count; ++b) {
    for (int32_t i = 0; i < HANDLE_BLOCK; ++i) {
      HandleEntry& e = blocks[b][i];
      const int32_t h = b * HANDLE_BLOCK + i;
      if (e.block != nullptr) {
        write_out(h, &e);  // a failure here has nobody left to be told
        free_block(&e);
      }
      if ((e.flags & HANDLE_OPEN) && h >= 3) close(e.fd);
    }
    std::free(blocks[b]);
    blocks[b] = nullptr;
  }
  block_count = 0;
  gathered_block.reset();
}

bool handles_init() {
  handle_table.reset();
  handle_errors.reset();
  // A write to a pipe without reader fails with EPIPE, and one beyond the file-size limit
  // with EFBIG, instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (!add_block()) return false;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat st;
    uint32_t kind = 0;
    if (fstat(fd, &st) == 0) {
      kind = kind_flags(fd, st);
    } else if (errno == EBADF) {
      const int null_fd = open("/dev/null", O_RDWR);  // takes the lowest free number: fd
      if (null_fd != fd && null_fd >= 0) close(null_fd);
      kind = kind_flags(fd);
    }
    slot(fd) = HandleEntry{fd, STANDARD_FLAGS | kind};
  }
  return true;
}

void handles_release() { handle_table.reset(); }

int32_t handle_enter(int fd) {
  const int32_t h = free_handle();
  if (h < 0) return fail(EMFILE);
  const int access = fcntl(fd, F_GETFL);
  uint32_t flags = HANDLE_OPEN | kind_flags(fd);
  if (access != -1 && (access & O_ACCMODE) != O_RDONLY) flags |= HANDLE_WRITABLE;
  slot(h) = HandleEntry{fd, flags};
  return h;
}

int32_t file_open(const char* name, int32_t flags, int32_t share, int32_t mode) {
  if (name == nullptr) return fail(EINVAL);
  const int32_t h = free_handle();
  if (h < 0) return fail(EMFILE);

  int oflags = 0;
  bool writing = true;
  switch (flags & OPEN_ACCESS_MASK) {
    case OPEN_READ:
      oflags = O_RDONLY;
      writing = false;
      break;
    case OPEN_WRITE: oflags = O_WRONLY; break;
    case OPEN_READWRITE: oflags = O_RDWR; break;
    default: return fail(EINVAL);
  }
  if (flags & OPEN_CREATE) oflags |= O_CREAT;
  if (flags & OPEN_EXCLUSIVE) oflags |= O_EXCL;
  if (flags & OPEN_TRUNCATE) oflags |= O_TRUNC;
  if (flags & OPEN_APPEND) oflags |= O_APPEND;
  if (writing && read_only_file(name)) return fail(EACCES);
  write_out_ordered(-1);  // an append takes the end of a file that may be standard output

  const mode_t permissions = mode != 0 ? static_cast<mode_t>(mode) : 0666;
  int fd;
  do {
    fd = open(name, oflags, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);

  struct stat st;
  const int err = fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
  if (err != 0) {
    close(fd);
    return fail(err);
  }
  const int lock = lock_for_share(share);
  if (lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    return fail(err);
  }
  uint32_t entry_flags = HANDLE_OPEN | kind_flags(fd, st);
  if (writing) entry_flags |= HANDLE_WRITABLE;
  if (flags & OPEN_TEXT) entry_flags |= HANDLE_TEXT;
  slot(h) = HandleEntry{fd, entry_flags};
  return h;
}

int32_t file_read(int32_t h, void* buffer, int32_t n) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  if (n <= 0) return 0;
  write_out_ordered(h);
  if (e->block != nullptr) return block_read(h, e, buffer, n);
  return read_some(e->fd, buffer, n);
}

int32_t file_write(int32_t h, const void* bytes, int32_t n) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  if (n <= 0) return 0;
  if (!(e->flags & HANDLE_WRITABLE)) {
    fail(EBADF);
    handle_errors.last_errno = HERR_ACCESS;  // opened for reading only: refused
    return 0;
  }
  write_out_ordered(h);
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (e->block != nullptr) return block_write(h, e, p, n);
  return write_fully(e->fd, p, n);
}

int64_t file_seek(int32_t h, int64_t offset, int32_t origin) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  write_out_ordered(h);
  if (e->block != nullptr) {
    if (write_out(h, e) != 0) return -1;
    // Bytes read ahead are dropped; a move from the current position counts from the
    // first of them.
    if (e->block->reading && origin == SEEK_FROM_CURRENT) {
      offset -= e->block->length - e->block->next;
    }
    *e->block = HandleBlock{e->block->bytes, e->block->capacity};
  }
  int whence;
  switch (origin) {
    case SEEK_FROM_START: whence = SEEK_SET; break;
    case SEEK_FROM_CURRENT: whence = SEEK_CUR; break;
    case SEEK_FROM_END: whence = SEEK_END; break;
    default: return fail(EINVAL);
  }
  const off_t r = lseek(e->fd, static_cast<off_t>(offset), whence);
  if (r < 0) return fail(errno);
  return static_cast<int64_t>(r);
}

int32_t file_set_size(int32_t h, int64_t size) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  if (size < 0) return fail(EINVAL);
  write_out_ordered(h);
  if (e->block != nullptr) {
    if (write_out(h, e) != 0) return -1;
    give_back(e);
  }
  const off_t position = lseek(e->fd, 0, SEEK_CUR);
  if (position < 0) return fail(errno);
  struct stat st;
  if (fstat(e->fd, &st) != 0) return fail(errno);
  if (st.st_size == size) return 0;
  if (!(e->flags & HANDLE_WRITABLE)) {
    fail(EBADF);
    handle_errors.last_errno = HERR_ACCESS;
    return -1;
  }
  int32_t result = 0;
  if (size < st.st_size) {
    int r;
    do {
      r = ftruncate(e->fd, static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    if (r != 0) result = fail(errno);
  } else if (lseek(e->fd, 0, SEEK_END) < 0) {
    result = fail(errno);
  } else if (!write_zeros(e->fd, size - st.st_size)) {
    // Straight to the descriptor: the block is empty now, and the position below is the
    // descriptor's own.
    result = -1;
  }
  if (lseek(e->fd, position, SEEK_SET) < 0 && result == 0) result = fail(errno);
  return result;
}

int32_t file_close(int32_t h) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  const int32_t result = write_out(h, e);
  if (h < 3) return result;  // the standard handles stay with the process
  free_block(e);
  const int fd = e->fd;
  *e = HandleEntry{-1, 0};
  // The descriptor is gone after close whatever it answers, so it is never retried. Some
  // file systems report a lost write only here: it counts as a failed write.
  if (close(fd) != 0 && errno != EINTR) return fail_write(errno);
  return result;
}

int32_t file_delete(const char* name) {
  if (name == nullptr) return fail(EINVAL);
  if (unlink(name) != 0) return fail(errno);
  return 0;
}

int32_t file_exists(const char* name, int32_t write) {
  if (name == nullptr) return fail(EINVAL);
  struct stat st;
  if (stat(name, &st) != 0) return fail(errno);
  if (write == 2) {
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return fail(EACCES);
    }
    if (access(name, W_OK) != 0) return fail(errno);
  }
  return 0;
}

int32_t file_temp_name(char* name) {
  if (name == nullptr) return fail(EINVAL);
  const size_t length = std::strlen(name);
  if (length < 6 || std::strspn(name + length - 6, "X") != 6) return fail(EINVAL);
  char* place = name + length - 6;
  int32_t digits = static_cast<int32_t>(getpid() % 100000);
  for (int i = 5; i >= 1; --i) {
    place[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    place[0] = letter;
    struct stat st;
    // A name that exists, or that cannot be examined, is passed over.
    if (lstat(name, &st) != 0 && errno == ENOENT) return 0;
  }
  return fail(EEXIST);
}

int32_t file_is_device(int32_t h) {
  HandleEntry* e = open_entry(h);
  return (e != nullptr && (e->flags & HANDLE_DEVICE)) ? 1 : 0;
}

int32_t file_is_pipe(int32_t h) {
  HandleEntry* e = open_entry(h);
  return (e != nullptr && (e->flags & HANDLE_PIPE)) ? 1 : 0;
}

int32_t file_is_terminal(int32_t h) {
  HandleEntry* e = open_entry(h);
  return (e != nullptr && (e->flags & HANDLE_TERMINAL)) ? 1 : 0;
}

int32_t file_delivers_lines(int32_t h) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr || !(e->flags & HANDLE_TERMINAL)) return 0;
  termios t;
  return (tcgetattr(e->fd, &t) == 0 && (t.c_lflag & ICANON)) ? 1 : 0;
}

int32_t file_set_binary(int32_t h, int32_t mode) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  const int32_t previous = (e->flags & HANDLE_TEXT) ? MODE_TEXT : MODE_BINARY;
  if (mode == MODE_TEXT) {
    e->flags |= HANDLE_TEXT;
  } else if (mode == MODE_BINARY) {
    e->flags &= ~HANDLE_TEXT;
  } else {
    return fail(EINVAL);
  }
  return previous;
}

int32_t file_identity(const char* name, FileIdentity* id) {
  struct stat st;
  if (name == nullptr) return fail(EINVAL);
  if (stat(name, &st) != 0) return fail(errno);
  *id = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int32_t handle_identity(int32_t h, FileIdentity* id) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  struct stat st;
  if (fstat(e->fd, &st) != 0) return fail(errno);
  *id = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int32_t raw_read(int32_t h, void* buffer, int32_t n) {
  if (h != 0) return file_read(h, buffer, n);
  const int32_t previous = file_set_binary(h, MODE_BINARY);
  const int32_t r = file_read(h, buffer, n);
  if (previous == MODE_TEXT) file_set_binary(h, MODE_TEXT);
  return r;
}

// Text mode is only recorded (no byte is translated either way), so the raw write of a
// standard handle is its plain write and leaves its mode as it was.
int32_t raw_write(int32_t h, const void* bytes, int32_t n) { return file_write(h, bytes, n); }

int32_t raw_write_now(int32_t h, const void* bytes, int32_t n) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr || e->block == nullptr) return raw_write(h, bytes, n);
  HandleBlock* block = e->block;
  write_out(h, e);
  e->block = nullptr;  // for this one write
  const int32_t r = raw_write(h, bytes, n);
  e->block = block;
  return r;
}

int32_t file_set_block(int32_t h, int32_t capacity) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  if (e->block != nullptr) {
    write_out(h, e);
    give_back(e);
    free_block(e);
  }
  if (is_gathered(h)) gathered_block.reset();
  if (capacity <= 0) return 0;
  auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
  auto* block = bytes != nullptr ? new (std::nothrow) HandleBlock{bytes, capacity} : nullptr;
  if (block == nullptr) {
    std::free(bytes);
    return fail(ENOMEM);
  }
  e->block = block;
  return 0;
}

bool file_has_block(int32_t h) {
  const HandleEntry* e = open_entry(h);
  return e != nullptr && e->block != nullptr;
}

int32_t file_flush(int32_t h) {
  HandleEntry* e = open_entry(h);
  if (e == nullptr) return fail_bad_handle();
  return write_out(h, e);
}

int32_t gather_output(int32_t h, int32_t capacity, bool ordered) {
  if (file_set_block(h, capacity) != 0) return -1;
  gathered_block.reset();
  gathered_block.handle = h;
  const HandleEntry* e = handle_table.entry(h);
  if (e->flags & HANDLE_WRITABLE) gathered_block.block = e->block;
  gathered_block.ordered = ordered;
  return 0;
}

void write_out_gathered() { write_out_ordered(-1); }

int32_t gathered_length() {
  const HandleEntry* e = handle_table.entry(gathered_block.handle);
  return e != nullptr && e->block != nullptr && !e->block->reading ? e->block->length : 0;
}

void gathered_record_end() {
  const HandleEntry* e = handle_table.entry(gathered_block.handle);
  if (e != nullptr && e->block != nullptr) gathered_block.whole = e->block->length;
}

void gathered_write_on_signal() {
  HandleTable& t = handle_table;
  for (int32_t b = 0; b < t.block_count; ++b) {
    for (int32_t i = 0; i < HANDLE_BLOCK; ++i) {
      const HandleEntry& e = t.blocks[b][i];
      const HandleBlock* block = e.block;
      if (!(e.flags & HANDLE_OPEN) || block == nullptr || block->reading) continue;
      const bool gathered = b * HANDLE_BLOCK + i == gathered_block.handle;
      const int32_t n = gathered ? std::min(gathered_block.whole, block->length) : block->length;
      if (gathered && gathered_block.failure != 0) continue;
      write_on_signal(e.fd, block->bytes, n);
    }
  }
}

}  // namespace rtlib
