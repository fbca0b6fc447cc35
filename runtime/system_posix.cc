#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/codepage.h"
#include "runtime/system.h"

namespace rt {
namespace {

char module_name[64] = "";

void HoldClosedDescriptor(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1) return;
  // A descriptor opened on /dev/null with the wrong access keeps the slot
  // taken, and every read or write through it still fails as before.
  int held = open("/dev/null", flags);
  if (held != -1 && held != fd) {
    dup2(held, fd);
    close(held);
  }
}

void SetModuleName(const char* argv0) {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
  } else {
    std::snprintf(path, sizeof path, "%s", argv0 != nullptr ? argv0 : "");
  }
  const char* base = std::strrchr(path, '/');
  base = base != nullptr ? base + 1 : path;
  // At most 63 characters, as the error report takes them.
  size_t length_kept = std::min(std::strlen(base), sizeof module_name - 1);
  std::memcpy(module_name, base, length_kept);
  module_name[length_kept] = '\0';
}

}  // namespace

void InitProcess(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  HoldClosedDescriptor(0, O_WRONLY);
  HoldClosedDescriptor(1, O_RDONLY);
  HoldClosedDescriptor(2, O_RDONLY);
  SetModuleName(argc > 0 ? argv[0] : nullptr);
  ChooseCodePagesFromEnvironment();
  SetArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

const char* ModuleName() { return module_name; }

uint32_t CodeLocation(const void* address) {
  // The program's code is all in its executable: its base is looked up once.
  static const uintptr_t base = [] {
    Dl_info info;
    const bool found = dladdr(reinterpret_cast<const void*>(&CodeLocation), &info) != 0 &&
                       info.dli_fbase != nullptr;
    return found ? reinterpret_cast<uintptr_t>(info.dli_fbase) : uintptr_t{0};
  }();
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - base);
}

void ExitProcess(int status) { _exit(status); }

void SetBinaryStandardOutput() {}

void WriteTextToConsolesAsCharacters() {}

bool StandardOutputReaderGone() {
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) != 0) return false;
  if (!S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) return false;
  // The write end of a pipe without a reader polls as an error; a socket
  // whose peer has closed, as hung up.
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

bool RedirectStandardOutput(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool moved = dup2(fd, STDOUT_FILENO) >= 0;
  close(fd);
  return moved;
}

}  // namespace rt
