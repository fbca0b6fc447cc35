// CSV (RFC 4180) as the tools write and read it: one home for both sides,
// so that what ornview writes is what ornimport reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/byte_input.h"

namespace interchange {

// Appends a field, in double quotes only when it needs them.
void AppendCsvField(std::string_view text, std::string& out);

// The heading of the first column, the card's record number.
inline constexpr std::string_view kRecordHeading = "record";

// The heading of a slot's column, "slot 3 (group 2)"; slots count from 1.
std::string SlotHeading(int slot, int group);

// Reads a slot heading back; false for any other text.
bool ParseSlotHeading(std::string_view text, int* slot, int* group);

// Raised for text that is no CSV: where (the row, and the column counted
// from 1) and why.
struct CsvError {
  uint64_t row;
  size_t column;
  std::string reason;
};

// Reads rows one at a time. Lines end with CR LF or LF; a field in double
// quotes may hold anything, line ends included, its double quotes doubled; a
// UTF-8 byte-order mark before the first row is passed over. A line end at
// the very end of the input ends the last row and begins none.
//
// Fields are parted by a comma, or by the delimiter given: spreadsheets of
// countries whose decimal sign is the comma write semicolons, and "Unicode
// text" parts with tabs. kFindDelimiter takes the one after the first field
// of the first row when that field is a heading as ornview writes it
// ("record" or a slot's), and the comma otherwise.
class CsvReader {
 public:
  static constexpr char kFindDelimiter = 0;

  // A field longer than this is refused, so that one row cannot take
  // memory without bound.
  static constexpr size_t kFieldMax = 64 * 1024;

  explicit CsvReader(ByteInput& in, char delimiter = ',') : in_(in), delimiter_(delimiter) {}

  // Reads the next row into fields, keeping at most max_fields of them;
  // *count is the number the row has. False at the end of the input.
  // CsvError for malformed quoting, a CR alone or a field too long.
  [[nodiscard]] bool NextRow(std::vector<std::string>& fields, size_t max_fields, size_t* count);

  // The number of the row last read, from 1.
  uint64_t Row() const { return row_; }

  // The delimiter, once the first row is read when it was to be found.
  char Delimiter() const { return delimiter_; }

 private:
  ByteInput& in_;
  char delimiter_;
  uint64_t row_ = 0;
  bool started_ = false;
};

}  // namespace interchange
