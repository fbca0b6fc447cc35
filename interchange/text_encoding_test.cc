// The encodings a CSV arrives in, turned into UTF-8: marks, UTF-16 pairs
// and halves cut between reads, single-byte pages; and the hint's guess.
#include "interchange/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using interchange::DecodingSource;

// Gives its bytes a few at a time, so that every cut between reads is met.
class DribbleSource : public interchange::ByteSource {
 public:
  DribbleSource(std::string bytes, size_t step) : bytes_(std::move(bytes)), step_(step) {}
  // Gives at most step_ bytes a call, and 0 once all are given. It never returns an error, so a
  // non-zero code seen in Decoded comes from DecodingSource.
  uint32_t Read(char* data, size_t size, size_t* got) override {
    *got = std::min({size, step_, bytes_.size() - at_});
    bytes_.copy(data, *got, at_);
    at_ += *got;
    return 0;
  }

 private:
  std::string bytes_;
  // at_ counts the bytes already given.
  size_t step_, at_ = 0;
};

std::string Decoded(const std::string& raw, const cardfile::CodePageTable* page, size_t step) {
  DribbleSource dribble(raw, step);
  DecodingSource source(dribble, page);
  std::string out;
  // Five bytes a read cut DecodingSource's output too, so a multi-byte UTF-8 sequence can be split
  // between Read calls and the given_ bookkeeping is exercised.
  char buffer[5];
  for (size_t got = 0;;) {
    EXPECT_EQ(source.Read(buffer, sizeof buffer, &got), 0u);
    // A read of zero bytes is the end of the decoded text.
    if (got == 0) return out;
    out.append(buffer, got);
  }
}

TEST(DecodingSource, EachEncodingWhereverTheReadsCut) {
  const cardfile::CodePageTable* page1252 = interchange::FindSourceEncoding("windows-1252")->table;
  const struct {
    const char* what;
    std::string raw;
    const cardfile::CodePageTable* page;
    std::string utf8;
  } cases[] = {
      {"UTF-8 as it is", "a\xC3\xA9\xE2\x80\x99", nullptr, "a\xC3\xA9\xE2\x80\x99"},
      {"empty", "", nullptr, ""},
      {"a UTF-8 mark passed on", "\xEF\xBB\xBFx", page1252, "\xEF\xBB\xBFx"},
      {"Windows-1252", "\xE9\x92\x80", page1252, "\xC3\xA9\xE2\x80\x99\xE2\x82\xAC"},
      {"UTF-16LE, a pair",
       std::string("\xFF\xFE"
                   "a\0\xE9\0\x3D\xD8\x00\xDE",
                   10),
       nullptr, "a\xC3\xA9\xF0\x9F\x98\x80"},
      {"UTF-16BE, over --encoding", std::string("\xFE\xFF\0a\x20\x19", 6), page1252,
       "a\xE2\x80\x99"},
      {"a lone low half, a high half without its low one, an odd last byte",
       std::string("\xFF\xFE\x00\xDC"
                   "b\0\x3D\xD8"
                   "c\0d",
                   11),
       nullptr,
       "\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD"},
      {"a high half at the end", std::string("\xFF\xFE\x3D\xD8", 4), nullptr, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // Steps of 1, 2 and 3 put a read boundary at every position, odd and even, inside marks, units
    // and surrogate pairs; 1000 takes each case in one read.
    for (const size_t step : {1, 2, 3, 1000}) {
      // Names the case and the step in any failure, since each case runs four times.
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(step) + " bytes a read");
      EXPECT_EQ(Decoded(c.raw, c.page, step), c.utf8);
    }
  }
}

// Each expected name must be the candidate that scores highest, since on a tie LikelyEncoding
// keeps the one earlier in its order.
TEST(DecodingSource, TheLikelyEncodingOfBytesThatAreNotUtf8) {
  const struct {
    std::string bytes;
    const char* likely;
  } cases[] = {
      {"M\xFCller Stra\xDF"
       "e",
       "windows-1252"},
      {"M\x81ller Cr\x8Ame", "cp850"},
      {"\xCF\xF3\xF8\xEA\xE8\xED", "windows-1251"},
      {"\x8F\xE3\xE8\xAA\xA8\xAD", "cp866"},
  };
  for (const auto& c : cases) {
    // Shows the bytes of a failing case, as the loop gives no other sign of which one failed.
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(interchange::LikelyEncoding(c.bytes), c.likely);
  }
}

}  // namespace
