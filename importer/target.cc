#include "importer/target.h"

#include <cstring>

#include "importer/failure.h"
#include "runtime/exceptions.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/system.h"

namespace ornimport {

using cardfile::TInfoBlock;

void Target::Create(const cardfile::TShortString& title, const TInfoBlock& info) {
  // A name of its own in the target's folder, so that the rename stays
  // within one file system; never one that exists, which may be anyone's.
  temporary_ = name_ + ".ornimport-tmp";
  for (int n = 2; rt::FileExists(temporary_); ++n) {
    temporary_ = name_ + ".ornimport-tmp" + std::to_string(n);
  }
  made_ = true;  // CreateNew may make the file and then fail
  try {
    file_ = cardfile::TFichier::CreateNew(temporary_, title, info);
  } catch (const rt::EInOutError& e) {
    CannotBeWritten(e.ErrorCode());
  }
  if (!file_->IsOpen()) {
    throw Trouble{Quoted(name_) + ": cannot be created (a missing folder, or no access to it)"};
  }
  slots_ = info[TInfoBlock::FirstGroupSlots] + info[TInfoBlock::SecondGroupSlots];
}

void Target::Add(const std::vector<std::string>& texts) {
  if (cards_ == UINT32_MAX - 1) throw Refusal{"", "more cards than a card file can hold"};
  // Each text was checked to fit its slot as it was read.
  cardfile::TRecordFrame frame{};
  const cardfile::MutableRecordView record = frame.Record(slots_);
  for (int i = 0; i < slots_; ++i) record.SetSlotText(i + 1, texts[static_cast<size_t>(i)]);
  // After the last card added, so that the list keeps the input's order
  // while nothing but the last record number is held.
  try {
    file_->AddRecord(last_, frame);
  } catch (const rt::EInOutError& e) {
    CannotBeWritten(e.ErrorCode());
  }
  last_ = file_->HeaderFrame().Link(cardfile::LastCard);
  ++cards_;
}

void Target::Commit() {
  file_.reset();
  if (const uint32_t code = rt::TakeIoResult(); code != 0) CannotBeWritten(code);
  if (const uint32_t code = rt::RenameFile(temporary_, name_); code != 0) {
    throw Trouble{Quoted(name_) + ": cannot be replaced: " + IoMessage(code)};
  }
  made_ = false;
}

void Target::Abandon() {
  file_.reset();
  static_cast<void>(rt::TakeIoResult());  // the run has already failed
  if (made_) {
    // Best effort: a temporary left behind never has the target's name.
    static_cast<void>(rt::RemoveFile(temporary_));
    made_ = false;
  }
}

void Target::CannotBeWritten(uint32_t io_code) const {
  throw Trouble{Quoted(name_) + ": cannot be written: " + IoMessage(io_code)};
}

cardfile::TShortString ShortString(const std::string& bytes) {
  cardfile::TShortString s{};
  s[0] = static_cast<uint8_t>(bytes.size());
  std::memcpy(s.data() + 1, bytes.data(), bytes.size());
  return s;
}

}  // namespace ornimport
