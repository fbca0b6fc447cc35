#include "interchange/byte_input.h"

#include <algorithm>
#include <cstring>

#include "runtime/console.h"

namespace interchange {

uint32_t FileSource::Open(const std::string& name) {
  if (const uint32_t code = file_.Open(name, rt::Access::kRead); code != 0) return code;
  return file_.Size(&size_);
}

uint32_t FileSource::Read(char* data, size_t size, size_t* got) {
  // The size taken at the open bounds every read: a file that grows while
  // it is read cannot keep the reader going.
  *got = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset_));
  if (*got == 0) return 0;
  if (const uint32_t code = file_.ReadAt(offset_, data, *got); code != 0) {
    *got = 0;
    return code;
  }
  offset_ += *got;
  return 0;
}

uint32_t StandardInput::Read(char* data, size_t size, size_t* got) {
  return rt::console_os::ReadSome(data, size, got);
}

uint32_t StringSource::Read(char* data, size_t size, size_t* got) {
  *got = std::min(size, bytes_.size() - at_);
  std::memcpy(data, bytes_.data() + at_, *got);
  at_ += *got;
  return 0;
}

bool ByteInput::Fill() {
  if (ended_) return false;
  size_t got = 0;
  if (const uint32_t code = source_.Read(buffer_.data(), buffer_.size(), &got); code != 0) {
    throw ReadFailure{code};
  }
  at_ = 0;
  filled_ = got;
  ended_ = got == 0;
  return !ended_;
}

}  // namespace interchange
