// A write() fault shim that the failure tests preload into dynamically linked programs.
// Environment variables choose what it does:
//   WRITE_FAULT_FD      the descriptor whose writes fail ("files": every descriptor from 3)
//   WRITE_FAULT_AFTER   bytes that still reach it first (default 0); the write that crosses
//                       the limit is short, as on a disk that fills up
//   WRITE_FAULT_ERRNO   the errno of the failing writes (default EIO)
//   CLOSE_FAULT_ERRNO   close() of a descriptor from 3 fails with this errno (after closing)
//   WRITE_COUNT_FILE    a file that holds the number of write calls made on WRITE_COUNT_FD
//                       (default 1), rewritten after each of them
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Settings {
  bool read = false;
  int fault_fd = -2;  // -1: every descriptor from 3
  long long after = 0;
  int error = EIO;
  int close_error = 0;
  int count_fd = 1;
  int count_file = -1;
  long long passed = 0;
  long long count = 0;
};
Settings settings;

long long number(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && text[0] != '\0' ? std::strtoll(text, nullptr, 10) : fallback;
}

Settings& get() {
  Settings& s = settings;
  if (s.read) return s;
  s.read = true;
  if (const char* fd = std::getenv("WRITE_FAULT_FD"); fd != nullptr && fd[0] != '\0') {
    s.fault_fd =
        std::strcmp(fd, "files") == 0 ? -1 : static_cast<int>(std::strtol(fd, nullptr, 10));
  }
  s.after = number("WRITE_FAULT_AFTER", 0);
  s.error = static_cast<int>(number("WRITE_FAULT_ERRNO", EIO));
  s.close_error = static_cast<int>(number("CLOSE_FAULT_ERRNO", 0));
  s.count_fd = static_cast<int>(number("WRITE_COUNT_FD", 1));
  if (const char* path = std::getenv("WRITE_COUNT_FILE"); path != nullptr && path[0] != '\0') {
    s.count_file = static_cast<int>(syscall(SYS_open, path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  }
  return s;
}

ssize_t raw_write(int fd, const void* bytes, size_t n) {
  return static_cast<ssize_t>(syscall(SYS_write, fd, bytes, n));
}

bool faulty(const Settings& s, int fd) { return s.fault_fd == fd || (s.fault_fd == -1 && fd >= 3); }

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t n) {
  Settings& s = get();
  if (fd == s.count_fd && s.count_file >= 0) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lld", ++s.count);
    syscall(SYS_pwrite64, s.count_file, text, static_cast<size_t>(length), 0L);
  }
  if (!faulty(s, fd) || n == 0) return raw_write(fd, bytes, n);
  const long long room = s.after - s.passed;
  if (room <= 0) {
    errno = s.error;
    return -1;
  }
  const size_t allowed = static_cast<size_t>(room) < n ? static_cast<size_t>(room) : n;
  const ssize_t r = raw_write(fd, bytes, allowed);
  if (r > 0) s.passed += r;
  return r;
}

extern "C" int close(int fd) {
  const Settings& s = get();
  const int r = static_cast<int>(syscall(SYS_close, fd));
  if (r == 0 && fd >= 3 && s.close_error != 0 && fd != s.count_file) {
    errno = s.close_error;
    return -1;
  }
  return r;
}
