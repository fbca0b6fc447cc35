/*
 * Routes file operations to a replacement file system when one is set, otherwise to the
 * platform's, and turns their system errors into I/O codes, 0 meaning success.
 */
#include "runtime/file_system.h"

#include "runtime/system.h"

namespace rt {
namespace {
FileSystem* replacement = nullptr;
}  // namespace

FileSystem& Files() { return replacement != nullptr ? *replacement : PlatformFileSystem(); }

// Passing nullptr goes back to the platform's file system; the object is never deleted here.
void SetFileSystem(FileSystem* files) { replacement = files; }

// An empty name counts as missing without asking the file system.
bool FileExists(const std::string& name) { return !name.empty() && Files().Exists(name); }

uint32_t RemoveFile(const std::string& name) {
  const SystemError error = Files().Remove(name);
  return error == 0 ? 0 : IoCodeFromSystemError(error);
}

uint32_t RenameFile(const std::string& from, const std::string& to) {
  const SystemError error = Files().Rename(from, to);
  return error == 0 ? 0 : IoCodeFromSystemError(error);
}

}  // namespace rt
