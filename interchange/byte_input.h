// A stream of bytes read front to back, from a file, standard input or
// memory, through a buffer of a fixed size: a reader of any length of input
// keeps the same memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/record_file.h"

namespace interchange {

// Raised by ByteInput when the source fails: a failure to read is no
// property of the bytes, so it must not pass for their end.
struct ReadFailure {
  uint32_t io_code;
};

// Where the bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Moves up to size bytes into data; *got is 0 at the end. The I/O code on
  // failure, 0 on success.
  [[nodiscard]] virtual uint32_t Read(char* data, size_t size, size_t* got) = 0;
};

// A file opened for reading, read from its start; the file stays open (and
// so shared for reading only) as long as the source lives.
class FileSource : public ByteSource {
 public:
  // The I/O code of the open, as rt::File::Open gives it.
  [[nodiscard]] uint32_t Open(const std::string& name);
  [[nodiscard]] uint32_t Read(char* data, size_t size, size_t* got) override;

 private:
  rt::File file_;
  uint64_t offset_ = 0;
  uint64_t size_ = 0;
};

// Standard input.
class StandardInput : public ByteSource {
 public:
  [[nodiscard]] uint32_t Read(char* data, size_t size, size_t* got) override;
};

// Bytes held in memory.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  [[nodiscard]] uint32_t Read(char* data, size_t size, size_t* got) override;

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// Reads a source byte by byte, counting lines (ended by LF) and columns (in
// bytes, from 1) for messages.
class ByteInput {
 public:
  static constexpr int kEnd = -1;

  explicit ByteInput(ByteSource& source) : source_(source) {}

  // The next byte (0-255) without taking it, or kEnd. ReadFailure when the
  // source fails.
  int Peek() {
    if (at_ == filled_ && !Fill()) return kEnd;
    return static_cast<uint8_t>(buffer_[at_]);
  }
  // Takes the next byte, or gives kEnd.
  int Get() {
    const int c = Peek();
    if (c == kEnd) return kEnd;
    ++at_;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }
  // Takes the next byte when it is c.
  bool Take(char c) {
    if (Peek() != static_cast<uint8_t>(c)) return false;
    Get();
    return true;
  }

  // Where the next byte is.
  uint64_t Line() const { return line_; }
  uint64_t Column() const { return column_; }

 private:
  bool Fill();

  ByteSource& source_;
  std::array<char, 64 * 1024> buffer_;
  size_t at_ = 0, filled_ = 0;
  bool ended_ = false;
  uint64_t line_ = 1, column_ = 1;
};

}  // namespace interchange
