// The few primitives that files of fixed-size records and the file existence
// test stand on: open or create, read and write at an offset, size, close.
//
// One implementation per platform. Everything above them (the transfer
// loops, the state checks, the position arithmetic and the choice of I/O
// code) is written once, in record_file.cc, so a test or a fuzzer can put a
// file system of its own in their place: one held in memory, or one that
// fails any call with any system error, comes back short or is interrupted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rt {

// A system error number as the platform gives it (errno on POSIX,
// GetLastError() on Windows); 0 for none.
using SystemError = uint32_t;

// The I/O error code that a system error becomes. One table per platform.
[[nodiscard]] uint32_t IoCodeFromSystemError(SystemError error);

// True for an error that only says the call was interrupted before it did
// anything, so that it is made again (EINTR; never on Windows).
bool IsInterruption(SystemError error);

// The platform's numbers for the failures that portable tests and the
// in-memory file system need to name.
namespace system_error {
extern const SystemError kNotFound;      // no such file
extern const SystemError kAccessDenied;  // refused, or not a regular file
extern const SystemError kSharing;       // held by a conflicting open
extern const SystemError kDiskFull;      // no room left, or over the size limit
extern const SystemError kIo;            // the device failed
}  // namespace system_error

enum class Access : uint8_t { kRead, kWrite, kReadWrite };

class FileSystem {
 public:
  using Handle = intptr_t;

  virtual ~FileSystem() = default;

  // True when name designates an existing file that is not a folder.
  virtual bool Exists(const std::string& name) = 0;

  // Opens the existing regular file name with the given access, or with
  // create a file that is made when missing and emptied for reading and
  // writing (access is then kReadWrite). Every open takes the sharing lock:
  // others may read but not write, and an open that conflicts with one
  // already held is refused with kSharing before any byte changes. A folder,
  // a FIFO or a device is refused with kAccessDenied.
  [[nodiscard]] virtual SystemError Open(const std::string& name, Access access, bool create,
                                         Handle* handle) = 0;

  // Transfers up to size bytes at offset; *done is the number moved, 0 at
  // or past the end of the file for a read.
  [[nodiscard]] virtual SystemError ReadAt(Handle handle, void* data, size_t size, uint64_t offset,
                                           size_t* done) = 0;
  [[nodiscard]] virtual SystemError WriteAt(Handle handle, const void* data, size_t size,
                                            uint64_t offset, size_t* done) = 0;

  [[nodiscard]] virtual SystemError Size(Handle handle, uint64_t* size) = 0;

  // The handle is gone afterwards, whatever the result.
  [[nodiscard]] virtual SystemError Close(Handle handle) = 0;

  // Removes the file name, which no open holds.
  [[nodiscard]] virtual SystemError Remove(const std::string& name) = 0;

  // Gives the file from, which no open holds, the name to in one step,
  // replacing a file of that name: a reader finds either the old file or
  // the new one, never a part of either.
  [[nodiscard]] virtual SystemError Rename(const std::string& from, const std::string& to) = 0;
};

// The platform's own file system.
FileSystem& PlatformFileSystem();

// The file system that record files and FileExists use: the platform's,
// unless one was put in its place.
FileSystem& Files();

// Removes a file that the program made and gives up; the I/O code on
// failure, 0 on success.
[[nodiscard]] uint32_t RemoveFile(const std::string& name);

// Puts a finished file in place of another; the I/O code on failure, 0 on
// success.
[[nodiscard]] uint32_t RenameFile(const std::string& from, const std::string& to);

// Puts files in place of the platform's file system for the files opened
// from now on; nullptr gives the platform's back. Files already open keep
// the file system that opened them.
void SetFileSystem(FileSystem* files);

}  // namespace rt
