#include "runtime/record_file.h"

#include "runtime/io_error.h"

namespace rt {
namespace {
uint8_t file_mode = 2;

// Moves size bytes at offset in as many calls of move(from, size, offset,
// &done) as the file system needs, making an interrupted call again. The I/O
// code of a failure, or nothing_moved for a call that moves nothing; 0 when
// all was moved.
template <typename Move>
uint32_t MoveAll(size_t size, uint64_t offset, uint32_t nothing_moved, Move move) {
  size_t moved = 0;
  while (moved < size) {
    size_t done = 0;
    const SystemError error = move(moved, size - moved, offset + moved, &done);
    if (error != 0 && IsInterruption(error)) continue;
    if (error != 0) return IoCodeFromSystemError(error);
    if (done == 0) return nothing_moved;
    moved += done;
  }
  return 0;
}
}  // namespace

File::~File() {
  // Reports nothing: a failure to close is for Close to give.
  if (IsOpen()) static_cast<void>(files_->Close(handle_));
}

uint32_t File::OpenWith(const std::string& name, Access access, bool create) {
  // The file open before is given up; its close is not this open's result.
  if (IsOpen()) static_cast<void>(Close());
  FileSystem& files = Files();
  FileSystem::Handle handle = kNoHandle;
  const SystemError error = files.Open(name, access, create, &handle);
  if (error != 0) return IoCodeFromSystemError(error);
  files_ = &files;
  handle_ = handle;
  can_read_ = access != Access::kWrite;
  can_write_ = access != Access::kRead;
  return 0;
}

uint32_t File::Open(const std::string& name, Access access) {
  return OpenWith(name, access, false);
}

uint32_t File::Create(const std::string& name) { return OpenWith(name, Access::kReadWrite, true); }

uint32_t File::ReadAt(uint64_t offset, void* data, size_t size) {
  if (!IsOpen() || !can_read_) return kFileNotOpen;
  char* bytes = static_cast<char*>(data);
  // The end of the file inside the range: the bytes are not all there.
  return MoveAll(size, offset, kShortRead,
                 [&](size_t from, size_t count, uint64_t at, size_t* done) {
                   return files_->ReadAt(handle_, bytes + from, count, at, done);
                 });
}

uint32_t File::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!IsOpen() || !can_write_) return kFileNotOpen;
  const char* bytes = static_cast<const char*>(data);
  // Nothing written and no reason given: the write can never complete.
  return MoveAll(size, offset, kShortWrite,
                 [&](size_t from, size_t count, uint64_t at, size_t* done) {
                   return files_->WriteAt(handle_, bytes + from, count, at, done);
                 });
}

uint32_t File::Size(uint64_t* size) {
  *size = 0;
  if (!IsOpen()) return kFileNotOpen;
  for (;;) {
    const SystemError error = files_->Size(handle_, size);
    if (error != 0 && IsInterruption(error)) continue;
    if (error != 0) {
      *size = 0;
      return IoCodeFromSystemError(error);
    }
    return 0;
  }
}

uint32_t File::Close() {
  if (!IsOpen()) return kFileNotOpen;
  const SystemError error = files_->Close(handle_);
  handle_ = kNoHandle;
  return error == 0 ? 0 : IoCodeFromSystemError(error);
}

void SetFileMode(uint8_t mode) { file_mode = mode; }
uint8_t FileMode() { return file_mode; }

bool RecordFile::Kept(uint32_t code) {
  if (code == 0) return true;
  SetIoError(code);
  return false;
}

bool RecordFile::Open(const std::string& name, uint32_t record_size) {
  const uint8_t mode = FileMode();
  const Access access = mode == 0 ? Access::kRead : mode == 1 ? Access::kWrite : Access::kReadWrite;
  record_size_ = record_size;
  position_ = 0;
  return Kept(file_.Open(name, access));
}

bool RecordFile::Create(const std::string& name, uint32_t record_size) {
  record_size_ = record_size;
  position_ = 0;
  return Kept(file_.Create(name));
}

void RecordFile::Seek(uint64_t record) {
  if (!Kept(IsOpen() ? 0u : uint32_t{kFileNotOpen})) return;
  position_ = record;
}

void RecordFile::Read(void* record) {
  if (Kept(file_.ReadAt(position_ * record_size_, record, record_size_))) ++position_;
}

void RecordFile::Write(const void* record) {
  if (Kept(file_.WriteAt(position_ * record_size_, record, record_size_))) ++position_;
}

uint64_t RecordFile::RecordCount() {
  uint64_t size = 0;
  if (!Kept(file_.Size(&size))) return 0;
  return size / record_size_;
}

void RecordFile::Close() { Kept(file_.Close()); }

}  // namespace rt
