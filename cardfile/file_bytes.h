// A card file's bytes read through the file layer, for every reader that
// distrusts them: the checker, the listing, the exports and the rescue. The
// file is opened for reading only, whatever the file-open mode.
#pragma once

#include <cstdint>
#include <string>

#include "cardfile/check.h"
#include "runtime/record_file.h"

namespace cardfile {

class FileBytes : public CardFileBytes {
 public:
  // Opens the file and learns its length: the I/O code of the first
  // failure, 0 when the file can be read.
  [[nodiscard]] uint32_t Open(const std::string& name);

  uint64_t Size() override { return size_; }
  [[nodiscard]] bool Read(uint64_t offset, uint8_t* out, size_t size) override;

  // The I/O code of the last read that failed, 0 when none did.
  uint32_t ReadError() const { return read_error_; }

 private:
  rt::File file_;
  uint64_t size_ = 0;
  uint32_t read_error_ = 0;
};

}  // namespace cardfile
