// A card file image exported as ornview exports it, for the tests and the
// fuzzer that read an export back in.
#pragma once

#include <sstream>
#include <string>

#include "cardfile/check.h"
#include "interchange/export.h"

namespace testing_support {

// The image's JSON document or CSV, its texts in the code page the file
// declares.
inline std::string ExportImage(const std::string& image, bool json) {
  cardfile::ImageBytes bytes(image);
  std::ostringstream out;
  if (json) {
    interchange::JsonExport visitor(out, 0);
    const cardfile::CheckResult result = cardfile::CheckCardFile(bytes, visitor);
    visitor.End(result, result.problem);
  } else {
    interchange::CsvExport visitor(out, 0);
    cardfile::CheckCardFile(bytes, visitor);
  }
  return out.str();
}

}  // namespace testing_support
