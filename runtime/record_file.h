// Files read and written at byte offsets, and files of fixed-size records on
// top of them.
//
// Every open lets others read the file but not write it: a second open of an
// open file succeeds only when neither open asks to write, and fails with the
// sharing-violation code (32) otherwise, within one process and across
// processes. Bytes move straight between the file and memory, with no buffer
// between. The files are those of rt::Files() at the time of the open
// (file_system.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/file_system.h"

namespace rt {

// A file moved as bytes at any offset. Each call gives its own I/O code (0 on
// success) and leaves the process's pending code alone, so a reader that
// decides for itself needs no shared state.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes a file still open, reporting nothing.
  ~File();

  // Opens an existing regular file with the given access.
  // 2 no such file, 3 bad path, 5 a folder or no regular file, 32 held by a
  // conflicting open, or the system's code.
  [[nodiscard]] uint32_t Open(const std::string& name, Access access);

  // Creates the file, or empties an existing one, for reading and writing. A
  // file that a conflicting open holds is refused with 32 before any byte of
  // it changes.
  [[nodiscard]] uint32_t Create(const std::string& name);

  bool IsOpen() const { return handle_ != kNoHandle; }

  // Reads size bytes at offset: 100 when they do not all lie inside the
  // file, 103 when not open for reading.
  [[nodiscard]] uint32_t ReadAt(uint64_t offset, void* data, size_t size);

  // Writes size bytes at offset: 101 when fewer were written without a
  // reason, 112 when the disk or the file-size limit is full, 103 when not
  // open for writing.
  [[nodiscard]] uint32_t WriteAt(uint64_t offset, const void* data, size_t size);

  // The length of the file in bytes; 103 when not open.
  [[nodiscard]] uint32_t Size(uint64_t* size);

  // Closes the file; the system's code on failure, 103 when not open.
  [[nodiscard]] uint32_t Close();

 private:
  [[nodiscard]] uint32_t OpenWith(const std::string& name, Access access, bool create);

  static constexpr FileSystem::Handle kNoHandle = -1;
  FileSystem* files_ = nullptr;  // the file system that opened the file
  FileSystem::Handle handle_ = kNoHandle;
  bool can_read_ = false;
  bool can_write_ = false;
};

// The access with which RecordFile::Open opens an existing file: 0 reading
// only, 1 writing only, 2 (or more) reading and writing. 2 at start-up. Only
// the card file handle's opens follow it; every other reader opens with the
// access it needs.
void SetFileMode(uint8_t mode);
uint8_t FileMode();

// A file of records of one size, one positioned transfer per record. Every
// failure sets the process's I/O error code (io_error.h) and nothing is
// raised here.
class RecordFile {
 public:
  // Opens an existing regular file with the access of the file-open mode.
  // Failure: as File::Open.
  bool Open(const std::string& name, uint32_t record_size);

  // Creates the file, or empties an existing one, for reading and writing,
  // whatever the file-open mode. As File::Create.
  bool Create(const std::string& name, uint32_t record_size);

  bool IsOpen() const { return file_.IsOpen(); }

  // Positions at record n; a position at or past the end is allowed.
  // 103 when the file is not open.
  void Seek(uint64_t record);

  // Reads one record at the position and moves past it. 100 when the record
  // does not lie wholly inside the file, 103 when not open.
  void Read(void* record);

  // Writes one record at the position and moves past it. 101 when fewer bytes
  // were written without a reason, 112 when the disk or the file-size limit is
  // full, 103 when not open or opened for reading only.
  void Write(const void* record);

  // The number of whole records in the file; a partial one is not counted.
  // 103 when not open.
  uint64_t RecordCount();

  // Closes the file; the system's code on failure, 103 when not open.
  void Close();

 private:
  // Keeps a failure as the pending I/O code; true when there was none.
  static bool Kept(uint32_t code);

  File file_;
  uint32_t record_size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace rt
