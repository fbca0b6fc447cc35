// The texts of an import, UTF-8 in its source, as bytes of one code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardfile/charset.h"
#include "interchange/data_text.h"

namespace ornimport {

class Texts {
 public:
  Texts(uint16_t code_page, const cardfile::CodePageTable& table)
      : code_page_(code_page), table_(table), encoder_(table) {}

  // The bytes of a UTF-8 text, at most 60 of them; Refusal at `where`
  // otherwise.
  std::string Encode(const std::string& text, const std::string& where) const;

  // The characters of a UTF-8 text that the code page lacks, each once, in
  // their order.
  std::vector<char32_t> Missing(const std::string& text) const;

  // The text with each character the code page lacks that has a best fit
  // put as that; those replaced are added to *replaced, each once.
  std::string BestFit(const std::string& text, std::vector<char32_t>* replaced) const;

  uint16_t CodePage() const { return code_page_; }

  // Bytes carried as hexadecimal beside their text, which must be what they
  // decode to: an edited text with its old bytes would come back unedited.
  std::string FromRaw(const std::string& hex, const std::string& text, std::string_view raw_name,
                      const std::string& where) const;

 private:
  const uint16_t code_page_;
  const cardfile::CodePageTable& table_;
  const interchange::TextEncoder encoder_;
};

}  // namespace ornimport
