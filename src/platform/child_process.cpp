#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace corvane {

namespace {

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

int WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

long long MonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return false;
  std::string_view rest = path;
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view directory = rest.substr(0, colon);
    // An empty entry means the current directory.
    std::string candidate(directory.empty() ? std::string_view(".") : directory);
    candidate += '/';
    candidate += name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

namespace {

// The child of CaptureOutput: standard output into the pipe, input and
// errors to /dev/null. Returns its pid, or -1 when it could not be made.
pid_t StartCapturedChild(std::vector<char*>& arguments, const int pipeFds[2]) {
  pid_t child = fork();
  if (child != 0) return child;
  int devNull = open("/dev/null", O_RDWR);
  if (devNull >= 0) {
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDERR_FILENO);
  }
  dup2(pipeFds[1], STDOUT_FILENO);
  execvp(arguments[0], arguments.data());
  _exit(127);
}

enum class OutputEnd { kClosed, kFull, kFailed };

// Reads the child's output until it closes the pipe, maxBytes are in hand,
// or the time is up (or the wait fails).
OutputEnd ReadChildOutput(int descriptor, size_t maxBytes, int timeoutMillis, std::string& output) {
  const long long deadline = MonotonicMillis() + timeoutMillis;
  char buffer[4096];
  for (;;) {
    long long left = deadline - MonotonicMillis();
    if (left <= 0) return OutputEnd::kFailed;
    pollfd wait{descriptor, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return OutputEnd::kFailed;
    ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return OutputEnd::kClosed;
    size_t room = maxBytes - output.size();
    output.append(buffer, static_cast<size_t>(got) < room ? static_cast<size_t>(got) : room);
    // Enough: the helper may die of the closed pipe, which is no failure.
    if (output.size() >= maxBytes) return OutputEnd::kFull;
  }
}

}  // namespace

bool CaptureOutput(const std::vector<std::string>& argv, size_t maxBytes, int timeoutMillis,
                   std::string& output) {
  output.clear();
  if (argv.empty()) return false;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  std::vector<char*> arguments = ArgvPointers(argv);
  pid_t child = StartCapturedChild(arguments, pipeFds);
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  close(pipeFds[1]);
  const OutputEnd end = ReadChildOutput(pipeFds[0], maxBytes, timeoutMillis, output);
  close(pipeFds[0]);
  if (end != OutputEnd::kClosed) kill(child, SIGKILL);
  int status = WaitForChild(child);
  if (end == OutputEnd::kFull) return true;
  if (end == OutputEnd::kFailed || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    output.clear();
    return false;
  }
  return true;
}

void RunInForeground(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  std::vector<char*> arguments = ArgvPointers(argv);
  // While the child runs, the keyboard's signals are its business; keep them
  // from ending us, as system() does.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{}, oldTtou{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  sigaction(SIGTTOU, &ignore, &oldTtou);
  pid_t child = fork();
  if (child == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGINT, &standard, nullptr);
    sigaction(SIGQUIT, &standard, nullptr);
    sigaction(SIGTTOU, &standard, nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  if (child > 0) WaitForChild(child);
  // A shell with job control may have left its own process group in the
  // foreground; take the terminal back so our reads do not stop us.
  if (isatty(STDIN_FILENO)) tcsetpgrp(STDIN_FILENO, getpgrp());
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  sigaction(SIGTTOU, &oldTtou, nullptr);
}

}  // namespace corvane
