// Runs a command COUNT times and prints the CPU time (user + system) its processes used, in
// microseconds, taken from the kernel's accounting of each child: unlike wall time, it does
// not grow when other work on the machine takes the cores.
//
//   cpu_time [-n COUNT] [-i STDIN] [-o STDOUT] -- COMMAND ARGS...
//
// Every run gets STDIN opened afresh and STDOUT truncated; standard error is appended to
// the file "stderr" in the current directory. A run that fails ends the timing with status 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  long count = 1;
  const char* in = "/dev/null";
  const char* out = "/dev/null";
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return 2;
    if (std::strcmp(argv[i], "-n") == 0) count = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "-i") == 0) in = argv[i + 1];
    if (std::strcmp(argv[i], "-o") == 0) out = argv[i + 1];
  }
  if (i + 1 >= argc) return 2;
  char** command = argv + i + 1;
  long long micros = 0;
  for (long run = 0; run < count; ++run) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd_in = open(in, O_RDONLY);
      const int fd_out = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int fd_err = open("stderr", O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd_in < 0 || fd_out < 0 || fd_err < 0) _exit(127);
      dup2(fd_in, 0);
      dup2(fd_out, 1);
      dup2(fd_err, 2);
      close(fd_in);
      close(fd_out);
      close(fd_err);
      execv(command[0], command);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "cpu_time: %s failed\n", command[0]);
      return 1;
    }
    micros += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
              usage.ru_stime.tv_usec;
  }
  std::printf("%lld\n", micros);
  return 0;
}
