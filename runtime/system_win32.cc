#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "runtime/command_line.h"
#include "runtime/system.h"

namespace rt {
namespace {

char module_name[64] = "";

// A stream buffer that writes UTF-8 text to a console as UTF-16 characters.
// A character cut by the end of a write waits for its last bytes.
class ConsoleCharacters : public std::streambuf {
 public:
  explicit ConsoleCharacters(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= kFlushAt && !WriteOut()) return traits_type::eof();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    if (pending_.size() >= kFlushAt && !WriteOut()) return 0;
    return count;
  }
  int sync() override { return WriteOut() ? 0 : -1; }

 private:
  static constexpr size_t kFlushAt = 4096;

  // How many bytes of pending_ end with a whole character.
  size_t Whole() const {
    const size_t size = pending_.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
      const auto byte = static_cast<unsigned char>(pending_[size - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? size - back : size;
    }
    return size;
  }

  bool WriteOut() {
    const size_t whole = Whole();
    if (whole == 0) return true;
    const int count = static_cast<int>(whole);
    const int wide = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), count, nullptr, 0);
    std::wstring characters(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), count, characters.data(), wide);
    pending_.erase(0, whole);
    for (size_t done = 0; done < characters.size();) {
      DWORD written = 0;
      const DWORD part = static_cast<DWORD>(std::min<size_t>(characters.size() - done, 8192));
      if (!WriteConsoleW(console_, characters.data() + done, part, &written, nullptr) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

void UseConsoleCharacters(DWORD which, std::ostream& stream) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return;
  // Lives until the process ends: the stream uses it to the last write.
  stream.flush();
  stream.rdbuf(new ConsoleCharacters(handle));
}

void SetModuleName() {
  // Room for the longest path the system can give.
  char path[32768] = "";
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  path[std::min<DWORD>(length, sizeof path - 1)] = '\0';
  const char* base = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '\\' || *at == '/') base = at + 1;
  }
  // At most 63 characters, as the error report takes them.
  size_t length_kept = std::min(std::strlen(base), sizeof module_name - 1);
  std::memcpy(module_name, base, length_kept);
  module_name[length_kept] = '\0';
}

}  // namespace

void InitProcess(int, char**) {
  // The system gives the command line as one string; the C runtime's own
  // cutting of it into argv follows other rules, so argv is not used.
  SetArguments(SplitCommandLine(GetCommandLineA()));
  SetModuleName();
}

const char* ModuleName() { return module_name; }

uint32_t CodeLocation(const void* address) {
  HMODULE module = nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    at -= reinterpret_cast<uintptr_t>(module);
  }
  return static_cast<uint32_t>(at);
}

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

void SetBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

void WriteTextToConsolesAsCharacters() {
  UseConsoleCharacters(STD_OUTPUT_HANDLE, std::cout);
  UseConsoleCharacters(STD_ERROR_HANDLE, std::cerr);
}

bool StandardOutputReaderGone() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_PIPE) {
    return false;
  }
  // Standard output on a pipe is written by the C library's stream, which
  // keeps the Win32 error of its last failed call; a write of nothing would
  // tell nothing, as the reader is not looked at for it. Windows says "the
  // pipe is being closed", Wine "no process is on the other end".
  const unsigned long error = _doserrno;
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

bool RedirectStandardOutput(const std::string& name) {
  return std::freopen(name.c_str(), "wb", stdout) != nullptr;
}

}  // namespace rt
