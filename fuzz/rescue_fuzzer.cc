// A libFuzzer target: arbitrary bytes as the source of a rescue.
//
// Each input is rescued in-process. Besides the sanitizers' checks: the
// source stays as it was, a target exists exactly when the rescue says it
// wrote one, every target keeps every rule of the format with clean slot
// tails and holds no card whose texts no record of the source holds, every
// record that looks like it held a card is rescued or named in the report,
// only a valid source passes as valid, and a valid source's list comes
// through first and in order. A source that gives a target is then rescued
// again with one of its writes failing: the run must fail with one line and
// leave no target behind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/check.h"
#include "cardfile/format.h"
#include "rescue/rescue.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "testing/card_fixture.h"
#include "testing/memory_files.h"

namespace {

using Texts = std::vector<std::string>;

const std::string kSourceName = "source.orn";
const std::string kTargetName = "target.orn";
testing_support::MemoryFiles files;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "rescue_fuzzer: %s\n", what.c_str());
  std::abort();
}

// The files, held in memory under the record files: the source put where
// the rescue reads it, and the target read back.
void PutSource(const std::string& bytes) {
  files.Put(kSourceName, bytes);
  files.Drop(kTargetName);
}
bool SourceIs(const std::string& bytes) { return files.Get(kSourceName) == bytes; }
bool TargetMade() { return files.Has(kTargetName); }
const std::string& Target() { return files.Get(kTargetName); }

bool IsValid(const std::string& image) {
  cardfile::ImageBytes bytes(image);
  cardfile::CardFileVisitor ignored;
  return cardfile::CheckCardFile(bytes, ignored).Valid();
}

// The texts of whole record r, each cut to 60 characters.
Texts TextsOf(const std::string& image, uint64_t r) {
  const size_t size = testing_support::ImageRecordSize(image);
  const size_t slots = (size - cardfile::kLinkBlockSize) / cardfile::SlotSize;
  Texts texts;
  for (size_t i = 0; i < slots; ++i) {
    const size_t slot = r * size + i * cardfile::SlotSize;
    const size_t length = std::min<size_t>(static_cast<uint8_t>(image[slot]), 60);
    texts.push_back(image.substr(slot + 1, length));
  }
  return texts;
}

// The texts of every whole record of the source: whatever a rescued card
// holds must be among them.
std::set<Texts> RecordTexts(const std::string& image) {
  std::set<Texts> all;
  const size_t size = testing_support::ImageRecordSize(image);
  for (uint64_t r = 1; (r + 1) * size <= image.size(); ++r) all.insert(TextsOf(image, r));
  return all;
}

// The whole records whose slots are sound, with a text at least, and that
// are not on the free list as far as NextFree can be followed: each held a
// card, or still does, so the rescue keeps it or names it.
std::vector<uint64_t> CardLikeRecords(const std::string& image) {
  const size_t size = testing_support::ImageRecordSize(image);
  const uint64_t records = image.size() / size;
  if (records == 0) return {};
  std::set<uint64_t> free;
  for (uint64_t r = testing_support::GetLink(image, 0, cardfile::FreeHead);
       r != 0 && r < records && free.insert(r).second;
       r = testing_support::GetLink(image, static_cast<uint32_t>(r), cardfile::NextFree)) {
  }
  std::vector<uint64_t> held;
  for (uint64_t r = 1; r < records; ++r) {
    bool sound = true, text = false;
    for (size_t at = r * size; at < (r + 1) * size - cardfile::kLinkBlockSize;
         at += cardfile::SlotSize) {
      const auto length = static_cast<uint8_t>(image[at]);
      sound = sound && length <= cardfile::kSlotTextMax;
      text = text || length != 0;
    }
    if (sound && text && free.count(r) == 0) held.push_back(r);
  }
  return held;
}

// Rescues the source again with the nth write failing, as on a full disk.
void RescueWithAFailedWrite(const std::string& source, int nth) {
  PutSource(source);
  testing_support::FaultyFiles faulty(files);
  faulty.Fail(testing_support::FaultyFiles::Call::kWrite, nth, rt::system_error::kDiskFull);
  rt::SetFileSystem(&faulty);
  std::ostringstream out, err;
  const int status = ornrescue::Rescue(kSourceName, kTargetName, {}, out, err);
  rt::TakeIoResult();
  rt::SetFileSystem(&files);
  if (status != ornrescue::kExitFailed) Fail("a failed write did not end the run");
  if (err.str().find('\n') != err.str().size() - 1) Fail("a failed write without its one line");
  if (TargetMade()) Fail("a failed write left its target behind");
  if (!SourceIs(source)) Fail("the source changed");
  if (files.OpenCount() != 0) Fail("a file was left open");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rt::SetFileSystem(&files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  PutSource(source);
  rt::TakeIoResult();

  testing_support::FaultyFiles counting(files);
  rt::SetFileSystem(&counting);
  std::ostringstream out, err;
  const int status = ornrescue::Rescue(kSourceName, kTargetName, {}, out, err);
  rt::TakeIoResult();
  rt::SetFileSystem(&files);
  const int writes = counting.Count(testing_support::FaultyFiles::Call::kWrite);

  if (!SourceIs(source)) Fail("the source changed");
  if (files.OpenCount() != 0) Fail("a file was left open");
  const bool made = TargetMade();
  if (made != (status != ornrescue::kExitFailed)) Fail(made ? "unexpected target" : "no target");
  const std::string report = out.str(), complaint = err.str();
  if (status == ornrescue::kExitFailed) {
    if (complaint.empty() || complaint.find('\n') != complaint.size() - 1) {
      Fail("a failure without its one line: " + complaint);
    }
    return 0;
  }
  if (!complaint.empty()) Fail("a complaint after a rescue: " + complaint);
  if (report.find(" rescued") == std::string::npos) Fail("no summary");
  const bool valid = IsValid(source);
  if (status == ornrescue::kExitValid && !valid) Fail("a damaged source passed as valid");

  std::string error;
  const testing_support::ReadBack target = testing_support::ReadCardFile(Target(), &error);
  if (!error.empty()) Fail("invalid target: " + error);
  const std::set<Texts> held = RecordTexts(source);
  const std::vector<Texts> rescued = testing_support::Texts(target);
  for (const Texts& card : rescued) {
    if (held.count(card) == 0) Fail("a card the source does not hold");
  }
  for (uint64_t r : CardLikeRecords(source)) {
    if (std::find(rescued.begin(), rescued.end(), TextsOf(source, r)) != rescued.end()) continue;
    const std::string line = "record " + std::to_string(r) + " (";
    if (report.rfind(line, 0) != 0 && report.find("\n" + line) == std::string::npos) {
      Fail("record " + std::to_string(r) + " looked like a card and was neither kept nor named");
    }
  }
  if (valid) {
    const std::vector<Texts> list =
        testing_support::Texts(testing_support::ReadCardFile(source, &error));
    if (rescued.size() < list.size() || !std::equal(list.begin(), list.end(), rescued.begin())) {
      Fail("a valid source's list did not come through first");
    }
    if (status == ornrescue::kExitValid && rescued.size() != list.size()) {
      Fail("cards added to a valid source");
    }
  }
  // One input in four, by its length, is rescued again with a write failing;
  // which write follows from the input too, so that the corpus reaches each
  // of them while most runs go to new inputs.
  if (writes > 0 && size % 4 == 0) {
    RescueWithAFailedWrite(source, 1 + static_cast<int>(size / 4 % writes));
  }
  return 0;
}
