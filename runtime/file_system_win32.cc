#include <windows.h>

#include "runtime/file_system.h"

namespace rt {
namespace {

HANDLE AsHandle(FileSystem::Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// The record's byte offset, for a positioned transfer.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class Win32FileSystem : public FileSystem {
 public:
  bool Exists(const std::string& name) override {
    DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  // Sharing with readers only is the sharing rule itself: the system refuses
  // a conflicting open with 32, and CREATE_ALWAYS empties a file only once no
  // other open holds it.
  SystemError Open(const std::string& name, Access access, bool create, Handle* handle) override {
    if (name.empty()) return ERROR_FILE_NOT_FOUND;
    DWORD rights = access == Access::kRead    ? GENERIC_READ
                   : access == Access::kWrite ? GENERIC_WRITE
                                              : GENERIC_READ | GENERIC_WRITE;
    if (create) rights = GENERIC_READ | GENERIC_WRITE;
    HANDLE file =
        CreateFileA(name.c_str(), rights, FILE_SHARE_READ, nullptr,
                    create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    // A folder is refused by CreateFileA itself; a device, a pipe or the
    // console opens, and is refused here.
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return ERROR_ACCESS_DENIED;
    }
    *handle = reinterpret_cast<Handle>(file);
    return 0;
  }

  SystemError ReadAt(Handle handle, void* data, size_t size, uint64_t offset,
                     size_t* done) override {
    OVERLAPPED where = At(offset);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle), data, static_cast<DWORD>(size), &got, &where)) {
      // A positioned read that starts at or past the end fails this way.
      if (GetLastError() != ERROR_HANDLE_EOF) return GetLastError();
      got = 0;
    }
    *done = got;
    return 0;
  }

  SystemError WriteAt(Handle handle, const void* data, size_t size, uint64_t offset,
                      size_t* done) override {
    OVERLAPPED where = At(offset);
    DWORD put = 0;
    if (!WriteFile(AsHandle(handle), data, static_cast<DWORD>(size), &put, &where)) {
      return GetLastError();
    }
    *done = put;
    return 0;
  }

  SystemError Size(Handle handle, uint64_t* size) override {
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(AsHandle(handle), &bytes)) return GetLastError();
    *size = static_cast<uint64_t>(bytes.QuadPart);
    return 0;
  }

  SystemError Close(Handle handle) override {
    return CloseHandle(AsHandle(handle)) ? 0 : GetLastError();
  }

  SystemError Remove(const std::string& name) override {
    return DeleteFileA(name.c_str()) ? 0 : GetLastError();
  }

  // Written through, so that the new name does not outlive the bytes.
  SystemError Rename(const std::string& from, const std::string& to) override {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : GetLastError();
  }
};

}  // namespace

FileSystem& PlatformFileSystem() {
  static Win32FileSystem files;
  return files;
}

}  // namespace rt
