#include "importer/texts.h"

#include "cardfile/format.h"
#include "importer/failure.h"

namespace ornimport {
namespace {

void CheckLength(const std::string& bytes, const std::string& where) {
  if (bytes.size() > cardfile::kSlotTextMax) {
    throw Refusal{
        where, "a text of " + std::to_string(bytes.size()) + " bytes once encoded, longer than 60"};
  }
}

}  // namespace

std::string Texts::Encode(const std::string& text, const std::string& where) const {
  std::string bytes;
  interchange::EncodeProblem problem;
  if (!encoder_.Encode(text, &bytes, &problem)) {
    if (problem.kind == interchange::EncodeProblem::kNotUtf8) {
      throw Refusal{where, "bytes that are not UTF-8"};
    }
    throw Refusal{where, interchange::CodePointName(problem.character) +
                             " has no character in code page " + std::to_string(code_page_)};
  }
  CheckLength(bytes, where);
  return bytes;
}

std::string Texts::FromRaw(const std::string& hex, const std::string& text,
                           std::string_view raw_name, const std::string& where) const {
  const std::string name(raw_name);
  std::string bytes;
  if (!interchange::ParseHexBytes(hex, &bytes)) {
    throw Refusal{where, "\"" + name + "\" holds no hexadecimal bytes"};
  }
  CheckLength(bytes, where);
  if (interchange::DecodeText(bytes, table_) != text) {
    throw Refusal{where, "the text is not what its \"" + name +
                             "\" bytes decode to; edit both, or drop \"" + name + "\""};
  }
  return bytes;
}

}  // namespace ornimport
