// The handle layer: numbered low-level handles (0, 1, 2 are standard input, output and
// error) on which bytes are read, written, positioned and cut without any translation.
// It is the only place that calls the operating system's file services. The record layer
// reads and writes through it, the file connection opens, closes and deletes files with
// it, the error report writes to standard error through it, and start-up enters the
// standard handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace rtlib {

inline constexpr int32_t HANDLE_BLOCK = 32;
inline constexpr int32_t HANDLE_MAX = 2048;
inline constexpr int32_t HANDLE_BLOCK_COUNT = HANDLE_MAX / HANDLE_BLOCK;

// Library error codes of last_errno.
enum HandleErrno : int32_t {
  HERR_NONE = 0,
  HERR_NO_FILE = 2,
  HERR_BAD_HANDLE = 9,
  HERR_ACCESS = 13,
  HERR_EXISTS = 17,
  HERR_INVALID = 22,
  HERR_TOO_MANY = 24,
  HERR_DISK_FULL = 28,
};

// file_open flags. The low two bits are the access; without OPEN_CREATE only an existing
// file is opened. OPEN_NEW (create, fail when the file exists) is the creation the file
// connection uses for a new file. Files are always binary unless OPEN_TEXT is given.
inline constexpr int32_t OPEN_READ = 0x0000;
inline constexpr int32_t OPEN_WRITE = 0x0001;
inline constexpr int32_t OPEN_READWRITE = 0x0002;
inline constexpr int32_t OPEN_ACCESS_MASK = 0x0003;
inline constexpr int32_t OPEN_APPEND = 0x0008;
inline constexpr int32_t OPEN_CREATE = 0x0100;
inline constexpr int32_t OPEN_TRUNCATE = 0x0200;
inline constexpr int32_t OPEN_EXCLUSIVE = 0x0400;
inline constexpr int32_t OPEN_NEW = OPEN_CREATE | OPEN_EXCLUSIVE;
inline constexpr int32_t OPEN_TEXT = 0x4000;
inline constexpr int32_t OPEN_BINARY = 0x8000;

// Sharing modes, carried out with advisory whole-file locks held while the handle is
// open: DENYRW and DENYWR take an exclusive lock, DENYRD a shared one, the others none.
// A conflict fails the open with last_errno 13.
inline constexpr int32_t SHARE_COMPAT = 0x00;
inline constexpr int32_t SHARE_DENYRW = 0x10;
inline constexpr int32_t SHARE_DENYWR = 0x20;
inline constexpr int32_t SHARE_DENYRD = 0x30;
inline constexpr int32_t SHARE_DENYNONE = 0x40;

inline constexpr int32_t SEEK_FROM_START = 0;
inline constexpr int32_t SEEK_FROM_CURRENT = 1;
inline constexpr int32_t SEEK_FROM_END = 2;

inline constexpr int32_t MODE_TEXT = 0x4000;
inline constexpr int32_t MODE_BINARY = 0x8000;

// Flags of a handle-table entry.
inline constexpr uint32_t HANDLE_OPEN = 0x01;
inline constexpr uint32_t HANDLE_DEVICE = 0x02;    // a character device
inline constexpr uint32_t HANDLE_PIPE = 0x04;      // a pipe
inline constexpr uint32_t HANDLE_TEXT = 0x08;      // text mode (recorded only)
inline constexpr uint32_t HANDLE_WRITABLE = 0x10;  // opened with write access
inline constexpr uint32_t HANDLE_TERMINAL = 0x20;  // a terminal (also a character device)

// The size of the blocks in which buffered handles move their bytes.
inline constexpr int32_t TRANSFER_BLOCK_SIZE = 64 * 1024;

// The block of a buffered handle: bytes written to the handle collect in it and reach the
// system when it is full or written out; bytes read come from it, filled by one large
// read. It holds one direction at a time.
struct HandleBlock {
  uint8_t* bytes = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;    // bytes gathered, or bytes read ahead
  int32_t next = 0;      // reading: the next byte to hand out
  bool reading = false;  // the block holds bytes read ahead
};

struct HandleEntry {
  int32_t fd;
  uint32_t flags;
  HandleBlock* block = nullptr;  // a buffered handle's block (owned)
};

// The handle table: entries in blocks of 32, a block added when every entry is in use,
// at most 64 blocks (2048 handles).
struct HandleTable {
  HandleEntry* blocks[HANDLE_BLOCK_COUNT] = {};
  int32_t block_count = 0;
  // The open entry of handle h, or null.
  HandleEntry* entry(int32_t h) {
    if (h < 0 || h >= block_count * HANDLE_BLOCK) return nullptr;
    HandleEntry* e = &blocks[h / HANDLE_BLOCK][h % HANDLE_BLOCK];
    return (e->flags & HANDLE_OPEN) ? e : nullptr;
  }
  // Writes out what the buffered handles hold, closes every descriptor the library opened
  // (handles 3 and up) and empties the table.
  void reset();
};

extern HandleTable handle_table;

struct HandleErrors {
  int32_t last_errno = 0;
  int32_t last_os_error = 0;
  // The errno of the last write (or close) that failed and lost bytes, 0 when the last
  // failure was of another kind: a caller tells a lost write from a refused size change.
  int32_t write_error = 0;
  void reset() { last_errno = last_os_error = write_error = 0; }
};
extern HandleErrors handle_errors;

// The library error code for an operating-system errno value.
int32_t library_errno(int os_error);

// Enters the standard handles 0, 1 and 2 (a closed standard descriptor is first opened on
// the null device, so that no file ever lands on it) and makes a write to a pipe without
// reader, or beyond the file-size limit, fail instead of ending the process. False when
// the table cannot be made.
bool handles_init();
// Closes every handle the library opened and empties the table.
void handles_release();
// Enters an open descriptor as the lowest free handle; answers it, or -1 (last_errno 24).
int32_t handle_enter(int fd);

// Opens name; flags as above, share a SHARE_ value, mode the permission bits of a file
// that is created (0 gives read and write for everyone, less the umask).
int32_t file_open(const char* name, int32_t flags, int32_t share, int32_t mode);
// Reads up to n bytes; 0 at end of file (also from a pipe whose writer has gone).
int32_t file_read(int32_t h, void* buffer, int32_t n);
// Writes n bytes; answers the count written (short after a failure, last_errno set).
int32_t file_write(int32_t h, const void* bytes, int32_t n);
// File positions and sizes are 64-bit: a file may be as large as the platform allows.
// Answers the new offset from the start of the file.
int64_t file_seek(int32_t h, int64_t offset, int32_t origin);
// Cuts the file to size or extends it with zero bytes; the position is kept.
int32_t file_set_size(int32_t h, int64_t size);
// Closes h; handles 0, 1 and 2 stay with the process.
int32_t file_close(int32_t h);
int32_t file_delete(const char* name);
// 0 when name exists (with write = 2: and is not read-only).
int32_t file_exists(const char* name, int32_t write);
// Replaces the six X that end name with a letter and the last five digits of the
// process id, the letter running from a to z until no file of that name exists.
int32_t file_temp_name(char* name);
int32_t file_is_device(int32_t h);
int32_t file_is_pipe(int32_t h);
int32_t file_is_terminal(int32_t h);
// Nonzero when each read of h returns at most one line by itself: a terminal in canonical
// mode (the mode is asked at each call, since a program may change it).
int32_t file_delivers_lines(int32_t h);
// Records binary or text mode; answers the previous mode.
int32_t file_set_binary(int32_t h, int32_t mode);

// The identity of a file: two names or handles reach the same file when both numbers
// are equal.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the named file; -1 when it cannot be examined.
int32_t file_identity(const char* name, FileIdentity* id);
// The identity of the file behind handle h; -1 when h is not open.
int32_t handle_identity(int32_t h, FileIdentity* id);

// The raw transfers of the record layer and the error report: a read switches the handle
// to binary mode for the one call; a write is the plain write (nothing is translated in
// either mode, so neither changes a byte). raw_write_now does
// not leave its bytes in the handle's block: what the block gathered and then the bytes
// themselves are written at once.
int32_t raw_read(int32_t h, void* buffer, int32_t n);
int32_t raw_write(int32_t h, const void* bytes, int32_t n);
int32_t raw_write_now(int32_t h, const void* bytes, int32_t n);

// Buffered handles. A handle with a block moves its bytes in blocks of that size: writes
// collect in the block, which is written out when it is full, before the handle reads,
// seeks, changes its size or closes, and by file_flush; reads are served from the block,
// filled by one read of the whole block size (what was read ahead and not taken is given
// back before the handle writes, seeks or changes its size). A full block is written at
// once, so a file grows in whole blocks while its unit writes.
//
// Gives h a block of capacity bytes (0: the handle goes back to unbuffered transfers, its
// bytes written out first). 0, or -1 without memory.
int32_t file_set_block(int32_t h, int32_t capacity);
// Whether h has a block.
bool file_has_block(int32_t h);
// Writes out what h gathered: 0, or -1 with last_errno set when the write fell short (the
// bytes are dropped).
int32_t file_flush(int32_t h);

// The gathered console block: standard output that is not a terminal collects the
// console's records in the block of its handle, and this record says how that block is
// used.
// - What it holds: bytes of whole records up to `whole`, then at most the first pieces of
//   a record still being built. The record layer marks each record end.
// - Who writes it out: the handle layer, when it is full, and (when it is ordered: a file
//   or a pipe, which a reader or standard error may share) before every open, read, write,
//   seek or size change on any other handle, so that the bytes keep their order and a
//   reader that waits for a prompt gets it first; the record layer before the console
//   waits for input; the exit routine and the error report at the end. A device that
//   nobody reads back (the null device) is only written when the block is full or at the
//   end. On an interrupting signal the whole records are written (gathered_write_on_signal).
// - Who reports its failure: nobody is told when a write-out fails, since it is caused by
//   another transfer or by no statement at all: the errno is kept in `failure`, what the
//   console is given meanwhile is dropped, and the record layer reports it as a failed
//   WRITE on the console that ends the program, whatever statement finds it (the WRITEs
//   that made the bytes asked for no status: a WRITE that asks writes its records at once).
struct GatheredBlock {
  int32_t handle = -1;  // the gathering handle, or -1
  // The block of the gathering handle while it is writable (null otherwise): the record
  // layer's quick appends go straight to it.
  HandleBlock* block = nullptr;
  bool ordered = false;   // written out before any transfer on another handle
  int32_t whole = 0;      // bytes of the block that end with a whole record
  int32_t failure = 0;    // errno of a write-out that failed, 0 when none
  int32_t failed_at = 0;  // bytes of that write-out that went out before it failed
  void reset() { *this = GatheredBlock{}; }
  // Answers the failure and clears it; 0 when there is none.
  int32_t take_failure() {
    const int32_t f = failure;
    failure = 0;
    return f;
  }
};
extern GatheredBlock gathered_block;

// Makes h gather console output in a block of capacity bytes; ordered as above. 0, or -1
// without memory (h then writes each record as it comes).
int32_t gather_output(int32_t h, int32_t capacity, bool ordered);
// Writes out the gathered block if it is ordered (the console is about to wait for input).
void write_out_gathered();
// Whether the gathered block has anything for write_out_gathered and its check: bytes to
// write out before a transfer on another handle, or a failed write-out to report.
inline bool gathered_output_pending() {
  const GatheredBlock& g = gathered_block;
  if (g.failure != 0) return true;
  if (g.handle < 0 || !g.ordered) return false;
  const HandleEntry* e = handle_table.entry(g.handle);
  return e != nullptr && e->block != nullptr && !e->block->reading && e->block->length != 0;
}
// The bytes the gathered block holds now (0 when there is none).
int32_t gathered_length();
// The bytes gathered so far end a whole record.
void gathered_record_end();
// The quick way for a console record into the gathered block of h: the line end (n1
// bytes at p1, at most 8) and the record (n2 bytes at p2) join what the block holds, and
// the block then ends with a whole record when record_end is set. Only while both fit
// with room to spare and no write-out failure waits to be reported; false, with nothing
// changed, otherwise: the caller then writes them through raw_write, which writes out a
// full block and keeps a failure as the gathered block does.
inline bool gathered_append(int32_t h, const char* p1, int32_t n1, const uint8_t* p2, int32_t n2,
                            bool record_end) {
  GatheredBlock& g = gathered_block;
  HandleBlock* b = g.block;
  if (h != g.handle || b == nullptr || g.failure != 0 || b->reading || n1 < 0 || n1 > 8 || n2 < 0 ||
      n2 >= b->capacity - b->length - n1) {
    return false;
  }
  uint8_t* to = b->bytes + b->length;
  for (int32_t i = 0; i < n1; ++i) to[i] = static_cast<uint8_t>(p1[i]);
  if (n2 > 0) std::memcpy(to + n1, p2, static_cast<size_t>(n2));
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the bytes are in before they count
  b->length += n1 + n2;
  if (record_end) g.whole = b->length;
  return true;
}
// For a signal handler that ends the process: writes the whole records of the gathered
// block and what the blocks of the other writing handles hold, with nothing but write(2).
void gathered_write_on_signal();

}  // namespace rtlib
