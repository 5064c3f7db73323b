// The ZMODEM sender object uploading to lrzsz's rz over a local socket pair,
// beside lrzsz's own sz sending the same file to rz the same way, in one
// run: no telnet, no terminal, only the two protocol engines. Prints the
// wall time of each transfer (start to rz's exit) and the CPU time (user +
// system) of each sending side, per run and as ranges.
//
//   zmodem_sender_bench [--megabytes 100] [--runs 5] [--rz-flags "-b -y"]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "transfer/link_port.h"
#include "transfer/sender.h"
#include "transfer/transfer_observer.h"

namespace {

using corvane::LinkPort;

// A connected socket as the sender's port.
class SocketPort : public LinkPort {
 public:
  // The socket becomes non-blocking, so Receive returns at once when nothing is queued;
  // WaitForInput and the POLLOUT wait in Send do the waiting instead.
  explicit SocketPort(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }

  // Gives the count read, 0 once the peer has closed or a hard error occurred (Connected turns
  // false from then on), and -1 when nothing is waiting or the call was interrupted.
  int Receive(uint8_t* buffer, int capacity) override {
    const ssize_t n = recv(fd_, buffer, static_cast<size_t>(capacity), 0);
    if (n > 0) return static_cast<int>(n);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      closed_ = true;
      return 0;
    }
    return -1;
  }
  void WaitForInput(int millis) override {
    pollfd entry{fd_, POLLIN, 0};
    poll(&entry, 1, millis);
  }
  // Loops until all count bytes are written; a full socket buffer waits up to 100 ms for room and
  // tries again, and any other failure returns false. MSG_NOSIGNAL makes a closed peer show up as
  // a failed send instead of a SIGPIPE.
  bool Send(const uint8_t* bytes, size_t count) override {
    size_t sent = 0;
    while (sent < count) {
      const ssize_t n = send(fd_, bytes + sent, count - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd entry{fd_, POLLOUT, 0};
        poll(&entry, 1, 100);
        continue;
      }
      return false;
    }
    return true;
  }
  bool Connected() const override { return !closed_; }

 private:
  int fd_;
  bool closed_ = false;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User plus system time, the CPU figure the table prints.
double CpuSeconds(const rusage& usage) {
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double CpuOfSelf() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// steady_clock, so a change of the system clock cannot bend a wall time.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Splits on whitespace only, with no quoting: "-b -y" gives "-b" and "-y".
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Runs program with args, its standard input and output on fd, in folder.
pid_t Start(const std::vector<std::string>& args, int fd, const std::string& folder) {
  // The child reads and writes the protocol on the socket, and its messages go to /dev/null so
  // they stay out of the table. A failed chdir or exec ends the child with status 127; the parent
  // gets the pid back.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(fd, 0);
  dup2(fd, 1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  if (chdir(folder.c_str()) != 0) _exit(127);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits for pid; its CPU time.
double Reap(pid_t pid, int& status) {
  rusage usage{};
  // The rusage that wait4 fills in belongs to that child alone, so the figure is the reaped
  // program's own CPU.
  wait4(pid, &status, 0, &usage);
  return CpuSeconds(usage);
}

// Both files are read whole into memory and compared byte for byte.
bool SameFile(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::istreambuf_iterator<char> end;
  return std::string(std::istreambuf_iterator<char>(first), end) ==
         std::string(std::istreambuf_iterator<char>(second), end);
}

// One transfer's figures: wall seconds from launching rz to reaping it, the CPU seconds of each
// side, and whether the received copy matches the source.
struct Result {
  double wall = 0;
  double senderCpu = 0;
  double receiverCpu = 0;
  bool whole = false;
};

// Deletes and recreates the folder through the shell, so each transfer writes into an empty
// folder.
std::string FreshFolder(const std::string& base, const char* name) {
  const std::string folder = base + "/" + name;
  std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
  return folder;
}

// The sender runs inside this process against rz in a child, so its CPU is read from this
// process's own usage.
Result RunCorvane(const std::string& base, const std::string& file,
                  const std::vector<std::string>& rz) {
  const std::string folder = FreshFolder(base, "corvane");
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  Result result;
  const double started = Now();
  const pid_t receiver = Start(rz, pair[1], folder);
  // With the parent's copy of rz's end closed, rz's exit closes the pair, the sender's Receive
  // returns 0 and Connected turns false.
  close(pair[1]);
  // CPU is the difference of two readings around the block; the block closes before the second
  // reading, so the destructors count too.
  const double cpuBefore = CpuOfSelf();
  {
    SocketPort port(pair[0]);
    corvane::TransferObserver observer;
    corvane::Sender sender(port, observer, corvane::kNominalLineSpeed);
    corvane::UploadRequest request;
    request.files.push_back(file);
    sender.Run(request);
  }
  result.senderCpu = CpuOfSelf() - cpuBefore;
  // Closing the sender's end after the run leaves rz with an end of file, not an open socket,
  // while it is reaped.
  close(pair[0]);
  int status = 0;
  result.receiverCpu = Reap(receiver, status);
  result.wall = Now() - started;
  // The received copy is sought in the fresh folder under the source's base name, upload.bin.
  result.whole = SameFile(file, folder + "/" + file.substr(file.find_last_of('/') + 1));
  return result;
}

Result RunLrzsz(const std::string& base, const std::string& file,
                const std::vector<std::string>& rz) {
  const std::string folder = FreshFolder(base, "lrzsz");
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  Result result;
  const double started = Now();
  const pid_t receiver = Start(rz, pair[1], folder);
  // sz runs as a second child in base, where the file lives, with -b for binary and -q for quiet;
  // each child holds one end of the pair.
  const pid_t sender = Start({"sz", "-b", "-q", file}, pair[0], base);
  // The parent keeps neither end, so each child's end reports end of file once the other child
  // exits.
  close(pair[0]);
  close(pair[1]);
  int status = 0;
  // Wall time, as in the Corvane run, stops only after rz has exited.
  result.senderCpu = Reap(sender, status);
  result.receiverCpu = Reap(receiver, status);
  result.wall = Now() - started;
  result.whole = SameFile(file, folder + "/" + file.substr(file.find_last_of('/') + 1));
  return result;
}

// Sorts a copy, so the per-run vectors keep their order, then prints the smallest and largest
// values.
void PrintRange(const char* label, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("%-28s %7.3f - %7.3f\n", label, values.front(), values.back());
}

}  // namespace

int main(int argc, char** argv) {
  // Options come as name and value pairs; unknown names and a last option without a value are
  // ignored, and atoi turns a non-number into 0.
  int megabytes = 100, runs = 5;
  std::string rzFlags = "-b -y";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--megabytes") megabytes = std::atoi(argv[i + 1]);
    if (option == "--runs") runs = std::atoi(argv[i + 1]);
    if (option == "--rz-flags") rzFlags = argv[i + 1];
  }
  // mkdtemp fills in the six X's in place and creates the folder, or returns null on failure.
  char pattern[] = "/tmp/corvane-sender-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string base = pattern;
  const std::string file = base + "/upload.bin";
  {
    // A fixed seed of 17, so every run of the benchmark uploads the same bytes.
    std::mt19937_64 random(17);
    std::ofstream out(file, std::ios::binary);
    std::vector<uint64_t> block(8192);
    // 100 MB is 100 << 20 = 104857600 bytes, written in 64 KiB blocks (8192 words of 8 bytes); the
    // last block is cut to what is left.
    for (int64_t left = int64_t{megabytes} << 20; left > 0;) {
      for (uint64_t& word : block) word = random();
      const auto count =
          static_cast<std::streamsize>(std::min<int64_t>(left, block.size() * sizeof(uint64_t)));
      out.write(reinterpret_cast<const char*>(block.data()), count);
      left -= count;
    }
  }
  // rz gets the user's flags, then -q.
  std::vector<std::string> rz = {"rz"};
  for (const std::string& word : Words(rzFlags)) rz.push_back(word);
  rz.push_back("-q");

  std::printf("%d MB of random data to rz %s over a socket pair, %d runs\n", megabytes,
              rzFlags.c_str(), runs);
  std::printf("%-4s %10s %10s %10s %10s %8s %8s\n", "run", "corvane s", "sz s", "corv cpu",
              "sz cpu", "time x", "cpu x");
  std::vector<double> ourWall, theirWall, ourCpu, theirCpu, wallRatio, cpuRatio;
  bool allWhole = true;
  // Each run times Corvane and then sz back to back, so each ratio compares two transfers taken
  // close together.
  for (int run = 1; run <= runs; ++run) {
    const Result ours = RunCorvane(base, file, rz);
    const Result theirs = RunLrzsz(base, file, rz);
    allWhole = allWhole && ours.whole && theirs.whole;
    ourWall.push_back(ours.wall);
    theirWall.push_back(theirs.wall);
    ourCpu.push_back(ours.senderCpu);
    theirCpu.push_back(theirs.senderCpu);
    // A ratio above 1 means Corvane was slower or used more CPU: 2.4 s against 2.0 s gives 1.20.
    wallRatio.push_back(ours.wall / theirs.wall);
    cpuRatio.push_back(ours.senderCpu / theirs.senderCpu);
    std::printf("%-4d %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f%s\n", run, ours.wall, theirs.wall,
                ours.senderCpu, theirs.senderCpu, wallRatio.back(), cpuRatio.back(),
                ours.whole && theirs.whole ? "" : "  (a file arrived damaged)");
  }
  PrintRange("Corvane time (s)", ourWall);
  PrintRange("sz time (s)", theirWall);
  PrintRange("Corvane CPU (s)", ourCpu);
  PrintRange("sz CPU (s)", theirCpu);
  PrintRange("time, Corvane / sz", wallRatio);
  PrintRange("CPU, Corvane / sz", cpuRatio);
  std::system(("rm -rf '" + base + "'").c_str());
  // Any damaged copy in any run makes the exit status 1, so a script can tell.
  return allWhole ? 0 : 1;
}
