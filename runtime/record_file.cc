#include "runtime/record_file.h"

#include "runtime/io_error.h"

namespace rt {
namespace {
uint8_t file_mode = 2;

// Moves size bytes at offset in as many calls of move(from, size, offset,
// &done) as the file system needs, making an interrupted call again. False,
// with the I/O code set, on a failure or on a call that moves nothing, which
// sets nothing_moved.
template <typename Move>
bool MoveAll(size_t size, uint64_t offset, uint32_t nothing_moved, Move move) {
  size_t moved = 0;
  while (moved < size) {
    size_t done = 0;
    const SystemError error = move(moved, size - moved, offset + moved, &done);
    if (error != 0 && IsInterruption(error)) continue;
    if (error != 0) {
      SetIoError(IoCodeFromSystemError(error));
      return false;
    }
    if (done == 0) {
      SetIoError(nothing_moved);
      return false;
    }
    moved += done;
  }
  return true;
}
}  // namespace

void SetFileMode(uint8_t mode) { file_mode = mode; }
uint8_t FileMode() { return file_mode; }

RecordFile::~RecordFile() {
  if (IsOpen()) files_->Close(handle_);
}

bool RecordFile::OpenWith(const std::string& name, Access access, bool create,
                          uint32_t record_size) {
  FileSystem& files = Files();
  FileSystem::Handle handle = kNoHandle;
  const SystemError error = files.Open(name, access, create, &handle);
  if (error != 0) {
    SetIoError(IoCodeFromSystemError(error));
    return false;
  }
  files_ = &files;
  handle_ = handle;
  record_size_ = record_size;
  position_ = 0;
  can_read_ = access != Access::kWrite;
  can_write_ = access != Access::kRead;
  return true;
}

bool RecordFile::Open(const std::string& name, uint32_t record_size) {
  const uint8_t mode = FileMode();
  const Access access = mode == 0 ? Access::kRead : mode == 1 ? Access::kWrite : Access::kReadWrite;
  return OpenWith(name, access, false, record_size);
}

bool RecordFile::Create(const std::string& name, uint32_t record_size) {
  return OpenWith(name, Access::kReadWrite, true, record_size);
}

void RecordFile::Seek(uint64_t record) {
  if (!IsOpen()) {
    SetIoError(kFileNotOpen);
    return;
  }
  position_ = record;
}

void RecordFile::Read(void* record) {
  if (!IsOpen() || !can_read_) {
    SetIoError(kFileNotOpen);
    return;
  }
  char* bytes = static_cast<char*>(record);
  // The end of the file inside the record: the record is not all there.
  const bool moved = MoveAll(record_size_, position_ * record_size_, kShortRead,
                             [&](size_t from, size_t size, uint64_t offset, size_t* done) {
                               return files_->ReadAt(handle_, bytes + from, size, offset, done);
                             });
  if (moved) ++position_;
}

void RecordFile::Write(const void* record) {
  if (!IsOpen() || !can_write_) {
    SetIoError(kFileNotOpen);
    return;
  }
  const char* bytes = static_cast<const char*>(record);
  // Nothing written and no reason given: the write can never complete.
  const bool moved = MoveAll(record_size_, position_ * record_size_, kShortWrite,
                             [&](size_t from, size_t size, uint64_t offset, size_t* done) {
                               return files_->WriteAt(handle_, bytes + from, size, offset, done);
                             });
  if (moved) ++position_;
}

uint64_t RecordFile::RecordCount() {
  if (!IsOpen()) {
    SetIoError(kFileNotOpen);
    return 0;
  }
  uint64_t size = 0;
  for (;;) {
    const SystemError error = files_->Size(handle_, &size);
    if (error != 0 && IsInterruption(error)) continue;
    if (error != 0) {
      SetIoError(IoCodeFromSystemError(error));
      return 0;
    }
    return size / record_size_;
  }
}

void RecordFile::Close() {
  if (!IsOpen()) {
    SetIoError(kFileNotOpen);
    return;
  }
  const SystemError error = files_->Close(handle_);
  handle_ = kNoHandle;
  if (error != 0) SetIoError(IoCodeFromSystemError(error));
}

}  // namespace rt
