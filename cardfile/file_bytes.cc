/*
 * Reads a card file's bytes through rt::File, learning its size once opened and keeping the code
 * of any failed read.
 */
#include "cardfile/file_bytes.h"

namespace cardfile {

uint32_t FileBytes::Open(const std::string& name) {
  if (const uint32_t code = file_.Open(name, rt::Access::kRead); code != 0) return code;
  return file_.Size(&size_);
}

bool FileBytes::Read(uint64_t offset, uint8_t* out, size_t size) {
  const uint32_t code = file_.ReadAt(offset, out, size);
  if (code != 0) read_error_ = code;
  return code == 0;
}

}  // namespace cardfile
