// Standard output on a console: every line end and every flush is written at
// once. The test program runs itself again as a helper whose standard input
// and output are a pseudo-terminal, and reads what reaches the terminal
// while the helper waits for input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "runtime/console.h"

namespace {

constexpr const char* kHelperVariable = "ORN2ANSI_CONSOLE_HELPER";

// The helper's part: runs only in the process that the test starts.
TEST(ConsoleTerminalHelper, WritesAndWaits) {
  if (std::getenv(kHelperVariable) == nullptr) GTEST_SKIP() << "runs as a helper only";
  rt::Write("line one");
  rt::WriteLn();  // a console gets the line now, before the program waits
  rt::ReadChar();
  rt::ReadLn();
  rt::Write("question ?");
  rt::Flush();
  rt::ReadChar();
  rt::ReadLn();
  rt::Write("left in the buffer");  // written at the stop
  rt::CloseConsole();
  _exit(0);
}

class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ == -1 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slave_name = ptsname(master_);
    pid_ = fork();
    if (pid_ != 0) return;
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // no echo and no CR added before LF: the bytes as written
    tcsetattr(slave, TCSANOW, &raw);
    dup2(slave, 0);
    dup2(slave, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    setenv(kHelperVariable, "1", 1);
    execl("/proc/self/exe", "runtime_test", "--gtest_filter=ConsoleTerminalHelper.*", nullptr);
    _exit(127);
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ != -1) close(master_);
  }
  bool Started() const { return master_ != -1 && pid_ > 0; }

  // Reads what the helper writes until it holds text, for at most 10 s.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready = {master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return false;  // the helper has gone
      seen_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  void Type(const std::string& text) { (void)!write(master_, text.data(), text.size()); }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Seen() const { return seen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

TEST(Console, LineEndsAndFlushesReachATerminalAtOnce) {
  Terminal terminal;
  ASSERT_TRUE(terminal.Started());
  EXPECT_TRUE(terminal.WaitFor("line one\r\n")) << terminal.Seen();
  terminal.Type("y\n");
  EXPECT_TRUE(terminal.WaitFor("question ?")) << terminal.Seen();
  terminal.Type("y\n");
  EXPECT_TRUE(terminal.WaitFor("left in the buffer")) << terminal.Seen();
  EXPECT_EQ(terminal.Wait(), 0);
}

}  // namespace
