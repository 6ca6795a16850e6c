// The end-to-end runners: a program in a fresh directory, through pipes or a
// pseudo-terminal, with deadlines that kill it rather than hang the test. See runner.h.
#include "harness/runner.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The test process's own environment; ExecImage copies it for each program and then applies the
// run's overrides.
extern char** environ;

namespace rtlib::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// Small system helpers.

struct Deadline {
  // An absolute point on the steady clock, so changes to the wall clock never move a run's
  // deadline.
  Clock::time_point at;
  static Deadline in(Millis d) { return {Clock::now() + d}; }
  bool passed() const { return Clock::now() >= at; }
  // Milliseconds left, rounded up, as poll() takes them.
  int poll_ms() const {
    // Rounded up so that poll never wakes just short of the deadline and spins: 0.3 ms left
    // becomes 1 ms, not 0.
    auto left = std::chrono::ceil<Millis>(at - Clock::now()).count();
    // A passed deadline gives 0, so poll returns at once; a very distant one is capped at INT_MAX
    // because poll takes an int.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
  }
  // Whichever deadline comes first, so a step's wait or an input pause never outlives the run's
  // overall deadline.
  Deadline earlier(Deadline other) const { return other.at < at ? other : *this; }
};

// Leaves -1 behind, so a second call does nothing; the poll loops treat a negative descriptor as a
// stream that is finished.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Only the parent's ends are made non-blocking, so the poll loops see EAGAIN instead of stalling
// on one stream while another fills.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writing to a pipe or terminal whose reader has gone must fail with EPIPE in the test
// process, not end it. Programs get the default disposition back before exec.
void ignore_sigpipe() {
  // Value-initialised, so the handler runs with an empty mask and no flags.
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &sa, nullptr);
}

// Binary mode keeps CR LF pairs exactly as written; used for captured output files and for files
// left in the working directory.
std::string read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool write_whole_file(const fs::path& path, std::string_view bytes, mode_t mode) {
  // Created 0600 and given the requested mode only after the bytes are written, so a 0444 input
  // file can still be filled through this descriptor; O_CLOEXEC keeps it out of the child.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte or failed write ends the loop; the short count then makes the result false.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fchmod(fd, mode) == 0;
  // A failing close also makes the result false.
  return ::close(fd) == 0 && ok;
}

// Reads what is available without blocking; false once the other end is closed (or the
// descriptor fails, as a pty master does with EIO after the last slave closes).
bool drain(int fd, std::string& into, size_t limit = SIZE_MAX) {
  char buf[4096];
  while (into.size() < limit) {
    // Never reads past `limit`: with a limit of 10 and 4 bytes held, at most 6 more are read.
    size_t want = std::min(sizeof buf, limit - into.size());
    ssize_t n = ::read(fd, buf, want);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of file, and any error but EAGAIN (such as a pty master's EIO) also
    // counts as closed; EAGAIN means nothing more for now.
    return n < 0 && errno == EAGAIN;
  }
  // Limit reached: true without reading further; callers compare the size with the limit
  // themselves.
  return true;
}

// Waits for the child to end, until the deadline. False if it is still running.
bool reap(pid_t pid, Deadline deadline, int& wstatus, std::string& error) {
  // Back-off between polls of waitpid: 0.5, 1, 2, 4, 8, 16, then 20 ms for each later round.
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    // Any other waitpid failure is recorded and treated as ended, so the caller does not try to
    // kill; wstatus keeps its previous value.
    if (r < 0) {
      error = std::string("waitpid: ") + std::strerror(errno);
      return true;
    }
    // Tested after a waitpid, so a child that ended just before the deadline is still reaped
    // rather than killed.
    if (deadline.passed()) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

// Kills the program and whatever it started (its process group or session).
void kill_all(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// An exit sets exit_status, death by a signal sets signal; the other field keeps its default.
void record_status(int wstatus, RunResult& r) {
  if (WIFEXITED(wstatus)) {
    r.exit_status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r.signal = WTERMSIG(wstatus);
  }
}

// ---------------------------------------------------------------------------------------
// The run directory: <tmp>/rtlib-run-XXXXXX holds the captured standard streams and
// "dir", the program's working directory.

class RunDir {
 public:
  // Makes a fresh base directory holding the working directory "dir" and places the case's input
  // files inside it.
  bool create(const std::vector<InputFile>& files, std::string& error) {
    // mkdtemp replaces the XXXXXX in place, which the writable buffer of a std::string allows.
    std::string pattern = (fs::temp_directory_path() / "rtlib-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = std::string("mkdtemp: ") + std::strerror(errno);
      return false;
    }
    // Set as soon as the directory exists, so a later failure still lets remove() delete it.
    base_ = pattern;
    work_ = base_ / "dir";
    std::error_code ec;
    fs::create_directory(work_, ec);
    if (ec) {
      error = "cannot create " + work_.string() + ": " + ec.message();
      return false;
    }
    for (const InputFile& f : files) {
      // Read-only input files get 0444, all others 0644.
      if (!write_whole_file(work_ / f.name, f.bytes, f.read_only ? 0444 : 0644)) {
        error = "cannot place input file " + f.name + ": " + std::strerror(errno);
        return false;
      }
    }
    return true;
  }
  // Deletes the whole run directory unless keep() was called.
  ~RunDir() { remove(); }

  const fs::path& work() const { return work_; }
  // Side files sit beside "dir", not inside it, so captured standard streams never show up among
  // the program's files.
  fs::path side_file(const char* name) const { return base_ / name; }

  // Walks the working directory recursively and maps each regular file's relative path, with
  // forward slashes (for example "sub/out.txt"), to its bytes; symbolic links are not followed,
  // and an iteration error ends the walk with what was gathered.
  FileMap files_left() const {
    FileMap files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(work_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->symlink_status().type() == fs::file_type::regular) {
        files[it->path().lexically_relative(work_).generic_string()] = read_whole_file(it->path());
      }
    }
    return files;
  }
  void keep() { kept_ = true; }
  // Clears base_, so later calls and the destructor do nothing; a kept directory is simply
  // forgotten.
  void remove() {
    if (!base_.empty() && !kept_) {
      std::error_code ec;
      fs::remove_all(base_, ec);
    }
    base_.clear();
  }

 private:
  fs::path base_, work_;
  bool kept_ = false;
};

// ---------------------------------------------------------------------------------------
// Starting a program. Everything the child needs is prepared before fork, so that between
// fork and exec it only makes system calls.

struct ExecImage {
  // Owns every argument and environment string; argv and envp point into it, and are filled only
  // after the last insert so that no later growth moves the text.
  std::vector<std::string> strings;
  std::vector<char*> argv, envp;

  ExecImage(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> vars;
    // Starts from a copy of the test process's environment.
    for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
    for (const auto& var : env) {
      const std::string& name = var.first;
      // Drops an inherited entry of the same name: for name PATH, "PATH=/bin" goes but "PATHX=1"
      // stays, since the character after the name must be '='.
      std::erase_if(vars, [&](const std::string& v) {
        return v.size() > name.size() && v.compare(0, name.size(), name) == 0 &&
               v[name.size()] == '=';
      });
      // The override is appended, so the program sees one value for each overridden name.
      vars.push_back(name + "=" + var.second);
    }
    strings.push_back(program);
    strings.insert(strings.end(), args.begin(), args.end());
    // The boundary between the two lists: strings [0, argc) become argv, the rest envp.
    size_t argc = strings.size();
    strings.insert(strings.end(), vars.begin(), vars.end());
    for (size_t i = 0; i < strings.size(); ++i) {
      (i < argc ? argv : envp).push_back(strings[i].data());
    }
    // execve needs both lists ended by a null pointer.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
};

// What the child sends back through the close-on-exec report pipe when it cannot start.
struct StartFailure {
  // Index into kStageNames naming the step that failed.
  int stage;
  // errno as it stood at the failure.
  int err;
};
// Indexed by the stage numbers given to child_fail: 0 exec, 1 chdir, 2 to 4 opening stream 0 to 2,
// 5 redirecting, 6 terminal set-up, 7 the file-size limit.
const char* const kStageNames[] = {"exec",
                                   "chdir",
                                   "open standard input",
                                   "open standard output",
                                   "open standard error",
                                   "redirect a standard stream",
                                   "set up the terminal",
                                   "set the file-size limit"};

// Sends the stage and errno in one write and ends with status 127; _exit skips the exit handlers
// and stdio buffers copied from the parent.
[[noreturn]] void child_fail(int report_fd, int stage) {
  StartFailure f{stage, errno};
  // If this write fails, await_start sees no bytes and reports no start failure; the status 127
  // still shows.
  ssize_t ignored = ::write(report_fd, &f, sizeof f);
  (void)ignored;
  ::_exit(127);
}

// Puts `fd` on `target` (keeping it open across exec).
bool child_move(int fd, int target) {
  // Already in place: only close-on-exec is cleared, since every pipe here is made with O_CLOEXEC.
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  // The dup2 copy does not have close-on-exec set, so it survives exec while the original is
  // closed.
  if (::dup2(fd, target) < 0) return false;
  ::close(fd);
  return true;
}

// Common last steps in the child: default signal handling, the superuser's
// permission override dropped, no stray descriptors, exec.
[[noreturn]] void child_exec(const ExecImage& image, int report_fd) {
  // Ignored dispositions and the signal mask survive exec, so without this reset the program would
  // inherit the test process's ignored SIGPIPE; SIGKILL and SIGSTOP cannot be changed.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  // An empty mask, so no signal reaches the program already blocked.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Fails harmlessly when not running as root.
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  // Closes every descriptor from 3 up except the report pipe, which closes itself at a successful
  // exec: with report_fd 7, ranges 3 to 6 and 8 upward; with report_fd 3 the first range is
  // skipped.
  if (report_fd > 3) ::close_range(3, report_fd - 1, 0);
  ::close_range(report_fd + 1, ~0U, 0);
  ::execve(image.argv[0], image.argv.data(), image.envp.data());
  // Reached only when execve returns, which is stage 0, "exec".
  child_fail(report_fd, 0);
}

// Waits for the child's exec (the report pipe closes) or its start failure. Returns the
// failure text, empty once the program runs.
std::string await_start(int& report_fd, const std::string& program, Deadline deadline) {
  // The parent closed its write end before calling this, so the pipe reaches end of file once exec
  // has closed the child's copy.
  StartFailure f{};
  size_t got = 0;
  while (got < sizeof f) {
    pollfd p{report_fd, POLLIN, 0};
    int n = ::poll(&p, 1, deadline.poll_ms());
    if (n < 0 && errno == EINTR) continue;
    // Poll timed out at the deadline: treated as started, and the exit is left to the deadline
    // checks that follow.
    if (n == 0) break;
    ssize_t r = ::read(report_fd, reinterpret_cast<char*>(&f) + got, sizeof f - got);
    if (r < 0 && errno == EINTR) continue;
    // End of file with no data is the successful exec; a read error also ends the wait.
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close_fd(report_fd);
  // Anything short of a whole record counts as a start.
  if (got < sizeof f) return "";
  // For example "cannot start prog: chdir: No such file or directory".
  return "cannot start " + program + ": " + kStageNames[f.stage] + ": " + std::strerror(f.err);
}

// ---------------------------------------------------------------------------------------
// Messages.

std::string status_text(const RunResult& r) {
  // A signal takes precedence over the exit status in the text.
  if (r.signal != 0) {
    return "killed by signal " + std::to_string(r.signal) + " (" + strsignal(r.signal) + ")";
  }
  return "exit status " + std::to_string(r.exit_status);
}

// Quoted and escaped; a long string shows its first 2000 bytes and how many more follow
// (a differing byte is shown separately, near its offset).
std::string in_quotes(std::string_view bytes) {
  // Longer strings are cut here; compare_bytes adds a window around the difference.
  constexpr size_t kShown = 2000;
  if (bytes.size() <= kShown) return "\"" + printable(bytes) + "\"";
  return "\"" + printable(bytes.substr(0, kShown)) + "\"... (" +
         std::to_string(bytes.size() - kShown) + " more bytes)";
}

void describe_bytes(std::ostringstream& out, std::string_view label, std::string_view bytes) {
  out << label << " (" << bytes.size() << " bytes): " << in_quotes(bytes) << "\n";
}

// One paragraph for two byte strings that differ.
void compare_bytes(std::ostringstream& out, std::string_view label, std::string_view expected,
                   std::string_view actual) {
  if (expected == actual) return;
  // Offset of the first differing byte; when one string is a prefix of the other it is the shorter
  // length, so "abc" against "abcd" gives 3.
  size_t at = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
              expected.begin();
  out << label << " differs at byte " << at << " (expected " << expected.size() << " bytes, got "
      << actual.size() << ")\n";
  // Only for strings over 80 bytes: a 40-byte window starting 20 before the difference, so a
  // difference at byte 100 shows bytes 80 to 119.
  if (expected.size() > 80 || actual.size() > 80) {
    size_t from = at > 20 ? at - 20 : 0;
    // The start is clamped to each string's size, so substr never throws when one string ends
    // before the window.
    out << "  near expected: " << in_quotes(expected.substr(std::min(from, expected.size()), 40))
        << "\n  near actual:   " << in_quotes(actual.substr(std::min(from, actual.size()), 40))
        << "\n";
  }
  // Both strings are always shown in full, within in_quotes' cut at 2000 bytes.
  out << "  expected: " << in_quotes(expected) << "\n  actual:   " << in_quotes(actual) << "\n";
}

// ---------------------------------------------------------------------------------------
// Piped runs.

// Opens the parent's and the child's ends for one standard stream of a piped run.
struct StreamPlan {
  Stream kind = Stream::Pipe;
  // Also the stream's index in the three-element arrays used below.
  int target = 0;         // 0, 1 or 2
  int parent_fd = -1;     // our end of a pipe
  int child_fd = -1;      // the child's end of a pipe
  // For File, a side file of the run directory; for Path, the path as given.
  std::string open_path;  // a file the child opens (File, Path)
  // Filled while the program runs for pipes, or read back from the side file after exit for File.
  std::string bytes;      // captured output

  StreamPlan() = default;
  StreamPlan(const StreamPlan&) = delete;
  StreamPlan& operator=(const StreamPlan&) = delete;
  ~StreamPlan() {
    close_fd(parent_fd);
    close_fd(child_fd);
  }
  // For PipeEarlyEnd the parent takes early_end_after bytes and then closes its end, so the
  // program's later writes meet a pipe with no reader.
  size_t limit(const RunOptions& o) const {
    return kind == Stream::PipeEarlyEnd ? o.early_end_after : SIZE_MAX;
  }

  bool prepare(const RunDir& dir, const RunOptions& o, std::string& error) {
    static const char* const kFileNames[] = {"stdin", "stdout", "stderr"};
    const std::string* paths[] = {&o.stdin_path, &o.stdout_path, &o.stderr_path};
    // Pipe kinds need a pipe or socket pair; Closed and the file kinds make nothing here.
    if (kind == Stream::Pipe || kind == Stream::PipeEarlyEnd || kind == Stream::Socket) {
      if (target == 0 && kind == Stream::PipeEarlyEnd) {
        error = "PipeEarlyEnd is for output streams";
        return false;
      }
      if (target != 0 && kind == Stream::Socket) {
        error = "Socket is for standard input";
        return false;
      }
      int fds[2];
      const int made = kind == Stream::Socket
                           ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds)
                           : ::pipe2(fds, O_CLOEXEC);
      if (made != 0) {
        error =
            std::string(kind == Stream::Socket ? "socketpair: " : "pipe: ") + std::strerror(errno);
        return false;
      }
      // Input is written by the parent into the other end; output is read by the parent from the
      // read end.
      parent_fd = target == 0 ? fds[1] : fds[0];
      child_fd = target == 0 ? fds[0] : fds[1];
      // The child's end stays blocking, as a program expects of its standard streams.
      set_nonblocking(parent_fd);
    } else if (kind == Stream::File) {
      // Standard input is written out in full now; output side files are created and truncated by
      // the child and read back after exit.
      open_path = dir.side_file(kFileNames[target]).string();
      if (target == 0 && !write_whole_file(open_path, o.stdin_bytes, 0644)) {
        error = "cannot write the standard input file";
        return false;
      }
    } else if (kind == Stream::Path) {
      // Opened as given, for example /dev/zero, with nothing written beforehand.
      open_path = *paths[target];
    }
    return true;
  }

  // In the child, after chdir.
  void connect(int report_fd) const {
    int fd = child_fd;
    // The program starts with this standard descriptor closed.
    if (kind == Stream::Closed) {
      ::close(target);
      return;
    }
    // Opened after chdir, so a relative Path resolves inside the working directory.
    if (!open_path.empty()) {
      // Input is opened read-only; an output file is created or truncated.
      int flags = target == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
      fd = ::open(open_path.c_str(), flags, 0644);
      // Stages 2, 3 and 4 name standard input, output and error.
      if (fd < 0) child_fail(report_fd, 2 + target);
    }
    if (!child_move(fd, target)) child_fail(report_fd, 5);
  }
};

// Feeds standard input and drains the outputs together, so that a program that writes
// much before reading (or the reverse) never blocks against us. Returns when every pipe is
// closed or at the deadline. Input with pauses is fed piece by piece: up to the next pause
// offset, then nothing until the pause is over.
void exchange(StreamPlan (&streams)[3], const RunOptions& o, Deadline deadline) {
  // Bytes of stdin_bytes already handed to the program.
  size_t fed = 0;
  size_t next_pause = 0;  // index into o.stdin_pauses
  bool paused = false;
  Deadline paused_until{};
  for (StreamPlan& s : streams) {
    // Empty input is closed at once so the program's first read sees end of file; an output with a
    // limit of 0 is closed before any read.
    if (s.target == 0 ? o.stdin_bytes.empty() : s.limit(o) == 0) close_fd(s.parent_fd);
  }
  for (;;) {
    if (paused && paused_until.passed()) paused = false;
    pollfd p[3];
    int n = 0;
    for (StreamPlan& s : streams) {
      // Input is left out of poll during a pause, so poll cannot report it as writable.
      if (s.parent_fd < 0 || (s.target == 0 && paused)) continue;
      p[n++] = {s.parent_fd, short(s.target == 0 ? POLLOUT : POLLIN), 0};
    }
    // Finished once every parent end is closed and no pause is still running.
    if (n == 0 && !paused) break;
    // During a pause poll also wakes when the pause ends, to resume feeding.
    Deadline until = paused ? deadline.earlier(paused_until) : deadline;
    int ready = ::poll(p, n, until.poll_ms());
    if (ready < 0 && errno == EINTR) continue;
    // The deadline (or a poll failure): the caller kills. Else a pause may be over.
    if (ready < 0 || deadline.passed()) break;
    // A timeout here only means a pause may be over; the loop top checks it.
    if (ready == 0) continue;
    for (StreamPlan& s : streams) {
      if (s.parent_fd < 0) continue;
      if (s.target == 0) {
        if (paused) continue;
        // Feeds up to the next pause offset: input "2\n12.5\n3\n" with pause {3} writes "2\n1",
        // waits o.stdin_pause, then writes the last 6 bytes.
        size_t piece_end = o.stdin_bytes.size();
        if (next_pause < o.stdin_pauses.size()) {
          piece_end = std::min(piece_end, o.stdin_pauses[next_pause]);
        }
        ssize_t w = ::write(s.parent_fd, o.stdin_bytes.data() + fed, piece_end - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // Reaching the offset starts the pause and moves on to the next offset.
        if (fed == piece_end && next_pause < o.stdin_pauses.size()) {
          ++next_pause;
          paused = true;
          paused_until = Deadline::in(o.stdin_pause);
        }
        // Closing the input after the last byte gives the program end of file; EPIPE from a
        // program that closed its end fails the write because SIGPIPE is ignored.
        if (fed == o.stdin_bytes.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) {
          close_fd(s.parent_fd);  // all fed, or the program closed its end
        }
        continue;
      }
      size_t limit = s.limit(o);
      // An output is closed at end of file, on a read error, or once its limit is reached.
      if (!drain(s.parent_fd, s.bytes, limit) || s.bytes.size() >= limit) close_fd(s.parent_fd);
    }
  }
}

}  // namespace

RunResult run_program(const std::string& program, const RunOptions& o) {
  RunResult r;
  // Set for each run, so every public entry point protects the test process.
  ignore_sigpipe();
  // One deadline covers the start, the exchange of bytes and the reaping.
  Deadline deadline = Deadline::in(o.timeout);
  RunDir dir;
  // On failure before fork, the result carries only the error text.
  if (!dir.create(o.files, r.error)) return r;
  r.dir = dir.work().string();
  if (o.keep_dir) dir.keep();

  StreamPlan streams[3];
  Stream kinds[3] = {o.stdin_kind, o.stdout_kind, o.stderr_kind};
  for (int i = 0; i < 3; ++i) {
    streams[i].kind = kinds[i];
    streams[i].target = i;
    if (!streams[i].prepare(dir, o, r.error)) return r;
  }
  // Built before fork so that the child only makes system calls.
  ExecImage image(program, o.args, o.env);
  std::string work = dir.work().string();
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    r.error = std::string("pipe: ") + std::strerror(errno);
    return r;
  }

  // Soft and hard limit alike; 0 means no limit is set.
  const rlimit file_size{o.file_size_limit, o.file_size_limit};
  pid_t pid = ::fork();
  // The child puts itself in a new process group (the parent repeats this after fork, so whichever
  // runs first wins) and kill_all then reaches the program and everything it started.
  if (pid == 0) {
    ::setpgid(0, 0);
    // chdir precedes connect so relative paths open in the working directory.
    if (::chdir(work.c_str()) != 0) child_fail(report[1], 1);
    for (const StreamPlan& s : streams) s.connect(report[1]);
    if (o.file_size_limit != 0 && ::setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
      child_fail(report[1], 7);
    }
    child_exec(image, report[1]);
  }
  // Closing the parent's write end lets await_start see end of file when exec closes the child's
  // copy.
  close_fd(report[1]);
  // The parent must drop the child's pipe ends, or an output pipe would never reach end of file.
  for (StreamPlan& s : streams) close_fd(s.child_fd);
  if (pid < 0) {
    r.error = std::string("fork: ") + std::strerror(errno);
    close_fd(report[0]);
    return r;
  }
  ::setpgid(pid, pid);
  // Empty once exec succeeded; a timeout or waitpid failure may replace it later.
  r.error = await_start(report[0], program, deadline);

  exchange(streams, o, deadline);

  int wstatus = 0;
  // Waits what is left of the deadline; on time-out it kills, allows 5 more seconds to reap, and
  // replaces the error text.
  if (!reap(pid, deadline, wstatus, r.error)) {
    kill_all(pid);
    reap(pid, Deadline::in(Millis{5000}), wstatus, r.error);
    r.timed_out = true;
    r.error = "timed out after " + std::to_string(o.timeout.count()) + " ms; killed";
  }
  record_status(wstatus, r);
  for (StreamPlan& s : streams) {
    // Takes output still buffered after the program ended, such as bytes written just before a
    // kill.
    if (s.parent_fd >= 0 && s.target != 0) drain(s.parent_fd, s.bytes, s.limit(o));
    close_fd(s.parent_fd);
    // File outputs are read back from their side files.
    if (s.target != 0 && s.kind == Stream::File) s.bytes = read_whole_file(s.open_path);
  }
  r.stdout_bytes = std::move(streams[1].bytes);
  r.stderr_bytes = std::move(streams[2].bytes);
  // Collected before the RunDir destructor deletes the run directory.
  r.files = dir.files_left();
  return r;
}

// ---------------------------------------------------------------------------------------
// Terminal runs.

struct TerminalSession::State {
  // The program path, kept for start() and start-failure text.
  std::string program;
  TerminalOptions options;
  RunDir dir;
  Deadline deadline;
  pid_t pid = -1;
  int master = -1;
  int err_pipe = -1;
  // screen holds everything read from the master; pending holds typed bytes the terminal has not
  // yet taken.
  std::string screen, err_bytes, pending;
  // wait_for searches the screen from here, so each match must come after the previous one.
  size_t match_end = 0;
  std::string start_error;
  bool finished = false;
  RunResult result;

  // Gone once the master and any separate stderr pipe have both reached end of file or failed.
  bool program_gone() const { return master < 0 && err_pipe < 0; }

  // One round of I/O: waits (until `until`) for output or room for pending input, then
  // moves what it can. False when nothing happened before `until`.
  bool pump(Deadline until) {
    pollfd p[2];
    int n = 0;
    // POLLOUT is asked only while input is pending, else poll would return at once on every round.
    if (master >= 0) p[n++] = {master, short(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (err_pipe >= 0) p[n++] = {err_pipe, POLLIN, 0};
    if (n == 0) return false;
    int ready = ::poll(p, n, until.poll_ms());
    // An interrupted poll counts as activity, so callers simply poll again.
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    if (master >= 0) {
      write_pending();
      // After the last slave descriptor closes the master fails with EIO, drain returns false and
      // the master is closed.
      if (!drain(master, screen)) close_fd(master);
    }
    if (err_pipe >= 0 && !drain(err_pipe, err_bytes)) close_fd(err_pipe);
    return true;
  }

  void write_pending() {
    while (!pending.empty() && master >= 0) {
      ssize_t w = ::write(master, pending.data(), pending.size());
      if (w > 0) {
        pending.erase(0, static_cast<size_t>(w));
      } else if (w < 0 && errno == EINTR) {
        continue;
      } else {
        // Any error but EAGAIN drops the pending input, as the terminal no longer takes it.
        if (w < 0 && errno != EAGAIN) pending.clear();  // the terminal is gone
        return;
      }
    }
  }

  void start() {
    if (!dir.create(options.files, start_error)) return;
    if (options.keep_dir) dir.keep();
    int slave = -1;
    // A 24-row, 80-column window.
    winsize size{24, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      start_error = std::string("openpty: ") + std::strerror(errno);
      return;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Close-on-exec on both ends keeps them out of the program; login_tty puts the slave on 0, 1
    // and 2 and those copies survive exec.
    set_nonblocking(master);
    termios t{};
    ::tcgetattr(slave, &t);
    // Output processing off, so bytes reach the screen exactly as written and a bare LF is not
    // turned into CR LF.
    t.c_oflag &= ~OPOST;
    // Ctrl-S and Ctrl-Q reach the program as bytes rather than acting as flow control.
    t.c_iflag &= ~(IXON | IXOFF);
    // A typed CR reaches the program as LF.
    t.c_iflag |= ICRNL;
    // Line editing on: a read returns a whole typed line, and Ctrl-D at the start of a line ends a
    // read with nothing; ISIG lets Ctrl-C raise a signal.
    t.c_lflag |= ICANON | ISIG;
    // No echo by default, so the screen holds only what the program writes.
    t.c_lflag &= ~(ECHO | ECHONL);
    if (options.echo) t.c_lflag |= ECHO;
    if (!options.canonical) {
      // Non-canonical: with VMIN 1 and VTIME 0 a read returns as soon as one byte has been typed,
      // handing over a partial line.
      t.c_lflag &= ~ICANON;
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
    }
    // Suspend disabled, so a typed Ctrl-Z byte reaches the program as data instead of stopping it.
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    ::tcsetattr(slave, TCSANOW, &t);

    int err[2] = {-1, -1};
    // Without this, standard error shares the terminal with standard output and lands in the
    // screen text.
    if (options.separate_stderr) {
      if (::pipe2(err, O_CLOEXEC) != 0) {
        start_error = std::string("pipe: ") + std::strerror(errno);
        ::close(slave);
        return;
      }
      err_pipe = err[0];
      set_nonblocking(err_pipe);
    }
    ExecImage image(program, options.args, options.env);
    std::string work = dir.work().string();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      start_error = std::string("pipe: ") + std::strerror(errno);
      ::close(slave);
      ::close(err[1]);
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      ::close(master);
      // A new session with the slave as its controlling terminal and as descriptors 0, 1 and 2.
      if (::login_tty(slave) != 0) child_fail(report[1], 6);
      // Done after login_tty, so descriptor 2 is the pipe rather than the terminal.
      if (err[1] >= 0 && !child_move(err[1], 2)) child_fail(report[1], 5);
      if (::chdir(work.c_str()) != 0) child_fail(report[1], 1);
      child_exec(image, report[1]);
    }
    ::close(slave);
    // The parent has closed its slave copy, so the master sees EIO once the program and its
    // children let go of the terminal.
    close_fd(report[1]);
    close_fd(err[1]);
    if (pid < 0) {
      start_error = std::string("fork: ") + std::strerror(errno);
      close_fd(report[0]);
      return;
    }
    // Waits only until exec; the session then runs until finish, kill or destruction.
    start_error = await_start(report[0], program, deadline);
  }

  // Reaps the program (killing it if `kill_now` or at the deadline) and fills the result.
  RunResult& conclude(bool kill_now, std::string reason) {
    // A second call returns the first result, so finish() followed by the destructor kills
    // nothing.
    if (finished) return result;
    finished = true;
    RunResult& r = result;
    r.error = start_error;
    if (pid > 0) {
      // A normal finish first pumps until every output closes or the deadline passes.
      if (!kill_now) {
        while (!program_gone() && !deadline.passed()) pump(deadline);
      }
      int wstatus = 0;
      // An explicit kill skips reaping; a reap that times out leads to the same kill.
      if (kill_now || !reap(pid, deadline, wstatus, r.error)) {
        kill_all(pid);
        if (!kill_now) {
          r.timed_out = true;
          reason = "timed out after " + std::to_string(options.timeout.count()) + " ms; killed";
        }
        // A 2-second grace period for collecting output still buffered in the terminal after the
        // kill, then reaping.
        Deadline grace = Deadline::in(Millis{2000});
        while (!program_gone() && pump(grace)) {
        }
        reap(pid, grace, wstatus, r.error);
      }
      record_status(wstatus, r);
      // The kill reason or time-out text replaces any start or waitpid error.
      if (!reason.empty()) r.error = reason;
    }
    close_fd(master);
    close_fd(err_pipe);
    r.stdout_bytes = screen;
    r.stderr_bytes = err_bytes;
    r.dir = dir.work().string();
    r.files = dir.files_left();
    // Removed after the files were collected, unless the options asked to keep the directory.
    dir.remove();
    return r;
  }
};

// Starts the program at once; the deadline set here bounds the whole session, every wait_for and
// finish included.
TerminalSession::TerminalSession(const std::string& program, const TerminalOptions& options)
    : state_(std::make_unique<State>()) {
  ignore_sigpipe();
  state_->program = program;
  state_->options = options;
  state_->deadline = Deadline::in(options.timeout);
  state_->start();
}

// Kills a program still running; after finish() or kill() conclude returns immediately.
TerminalSession::~TerminalSession() { state_->conclude(true, "session ended"); }

// Bytes the terminal does not take now stay pending and are written by later pumps.
void TerminalSession::type(std::string_view bytes) {
  state_->pending.append(bytes);
  state_->write_pending();
}

bool TerminalSession::wait_for(std::string_view text, Millis timeout) {
  State& s = *state_;
  // Bounded both by this call's timeout and by the session deadline.
  Deadline until = s.deadline.earlier(Deadline::in(timeout));
  for (;;) {
    // Searched from the end of the last match, so waiting for the same text twice needs it printed
    // twice.
    size_t at = s.screen.find(text, s.match_end);
    if (at != std::string::npos) {
      s.match_end = at + text.size();
      return true;
    }
    // With the master closed no more output can arrive, so the wait ends at once.
    if (s.master < 0 || until.passed()) return false;
    s.pump(until);
  }
}

// Waits for the program to end on its own, up to the session deadline.
RunResult TerminalSession::finish() { return state_->conclude(false, ""); }

RunResult TerminalSession::kill(std::string_view reason) {
  return state_->conclude(true, std::string(reason));
}

// Everything read from the terminal so far.
const std::string& TerminalSession::output() const { return state_->screen; }
const std::string& TerminalSession::error() const { return state_->start_error; }
int TerminalSession::pid() const { return state_->pid; }

RunResult run_in_terminal(const std::string& program, const TerminalOptions& options,
                          const std::vector<TermStep>& steps) {
  TerminalSession session(program, options);
  // A failed start goes straight to finish, which reports the start error without running steps.
  if (!session.error().empty()) return session.finish();
  for (size_t i = 0; i < steps.size(); ++i) {
    const TermStep& step = steps[i];
    // Steps run in order: typing queues bytes; a wait that fails kills the program and names the
    // step, counting from 1.
    if (step.kind == TermStep::Kind::Type) {
      session.type(step.bytes);
    } else if (!session.wait_for(step.bytes, step.timeout)) {
      RunResult r = session.kill("step " + std::to_string(i + 1) + ": no " + in_quotes(step.bytes) +
                                 " in the output within " + std::to_string(step.timeout.count()) +
                                 " ms; killed");
      r.timed_out = true;
      return r;
    }
  }
  return session.finish();
}

RunResult run_in_terminal(const std::string& program, const TerminalOptions& options,
                          std::string_view typed) {
  // A single typing step; finish then waits for the program to exit.
  return run_in_terminal(program, options, {type(std::string(typed))});
}

// ---------------------------------------------------------------------------------------
// Tables and messages.

std::string printable(std::string_view bytes) {
  // Hexadecimal digits for bytes shown as \xHH.
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // Printable ASCII stays as is; any other byte becomes \x and two digits, so byte 4 shows
        // as \x04.
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
    }
  }
  return out;
}

std::string RunResult::describe() const {
  std::ostringstream out;
  out << status_text(*this) << "\n";
  if (!error.empty()) out << "error: " << error << "\n";
  describe_bytes(out, "stdout", stdout_bytes);
  describe_bytes(out, "stderr", stderr_bytes);
  // Every file left in the working directory is listed with its bytes.
  for (const auto& [name, bytes] : files) describe_bytes(out, "file " + name, bytes);
  out << "dir: " << dir << "\n";
  return out.str();
}

// Empty text means the run matched the case; each difference adds its own paragraph.
std::string mismatch(const Case& c, const RunResult& r) {
  std::ostringstream out;
  if (!r.error.empty()) out << "run error: " << r.error << "\n";
  // Death by a signal is a mismatch even when the recorded exit status equals the expected one.
  if (r.signal != 0 || r.exit_status != c.expect_status) {
    out << "expected exit status " << c.expect_status << ", got " << status_text(r) << "\n";
  }
  compare_bytes(out, "stdout", c.expect_stdout, r.stdout_bytes);
  compare_bytes(out, "stderr", c.expect_stderr, r.stderr_bytes);
  // Files are checked only when the case lists them; then a missing file and a file not listed are
  // both reported.
  if (c.expect_files) {
    for (const auto& [name, bytes] : *c.expect_files) {
      auto it = r.files.find(name);
      if (it == r.files.end()) {
        out << "file " << name << " missing; expected " << in_quotes(bytes) << "\n";
      } else {
        compare_bytes(out, "file " + name, bytes, it->second);
      }
    }
    for (const auto& [name, bytes] : r.files) {
      if (!c.expect_files->contains(name)) {
        out << "file " << name << " not expected; holds " << in_quotes(bytes) << "\n";
      }
    }
  }
  return out.str();
}

// The case supplies arguments, input and files; every other option comes from `base`.
std::string run_case(const std::string& program, const Case& c, const RunOptions& base) {
  RunOptions o = base;
  o.args = c.args;
  o.stdin_bytes = c.stdin_bytes;
  o.files = c.files;
  return mismatch(c, run_program(program, o));
}

std::string run_case_in_terminal(const std::string& program, const Case& c,
                                 const TerminalOptions& base) {
  TerminalOptions o = base;
  o.args = c.args;
  o.files = c.files;
  // Forced on, so expected standard error is compared apart from the screen text.
  o.separate_stderr = true;
  return mismatch(c, run_in_terminal(program, o, c.stdin_bytes));
}

}  // namespace rtlib::test
