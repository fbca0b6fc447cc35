#include "cardfile/fichier.h"

#include <algorithm>

#include "runtime/io_error.h"
#include "runtime/system.h"

namespace cardfile {
namespace {

// Copies a length byte and as many bytes as it gives, at most 60, into a
// zeroed slot.
void StoreSlot(uint8_t* slot, const uint8_t* text) {
  uint8_t length = std::min(text[0], kSlotTextMax);
  slot[0] = length;
  std::copy(text + 1, text + 1 + length, slot + 1);
}

}  // namespace

char ProbeCardFile(const std::string& file_name, TInfoBlock& info) {
  if (file_name.empty()) return kProbeNotCardFile;
  if (!rt::FileExists(file_name)) return kProbeMissing;
  // Opened for reading only, whatever the file-open mode, which the probe
  // leaves as it was.
  rt::File file;
  if (file.Open(file_name, rt::Access::kRead) != 0) return kProbeCannotOpen;
  char status = kProbeNotCardFile;
  uint8_t first[kProbeSize];
  if (file.ReadAt(0, first, kProbeSize) == 0 &&
      ProbeHeader(first, info) == ProbeVerdict::kCardFile) {
    status = static_cast<char>(info[TInfoBlock::FileKind]);
  }
  if (const uint32_t code = file.Close(); code != 0) rt::SetIoError(code);
  rt::CheckIoResult();
  return status;
}

TFichier::TFichier(std::string file_name) : file_name_(std::move(file_name)) {}

TFichier::~TFichier() {
  if (is_open_) {
    file_var_.Close();
    if (rt::TakeIoResult() == 0) is_open_ = false;
  }
}

void TFichier::SetGeometry(uint8_t first_group_slots, uint8_t second_group_slots) {
  first_group_slots_ = first_group_slots;
  second_group_slots_ = second_group_slots;
  slots_per_record_ = static_cast<uint8_t>(first_group_slots + second_group_slots);
  record_size_ = RecordSizeFor(slots_per_record_);
  first_slot_ = static_cast<uint8_t>(kFrameSlots + 1 - slots_per_record_);
  info_slot_ = static_cast<uint8_t>(kFrameSlots + 2 - slots_per_record_);
}

std::unique_ptr<TFichier> TFichier::Open(const std::string& file_name, uint8_t mode) {
  std::unique_ptr<TFichier> handle(new TFichier(file_name));
  TInfoBlock info;
  char status = ProbeCardFile(file_name, info);
  if (status < 'A' || status > 'Z') return handle;
  const TInfoBlock completed = CompletedInfo(info);
  // A record of another number of slots does not fit the frame.
  if (!OpensWith(completed)) return handle;
  handle->SetGeometry(completed[TInfoBlock::FirstGroupSlots],
                      completed[TInfoBlock::SecondGroupSlots]);
  handle->open_mode_ = mode;
  rt::SetFileMode(mode);
  handle->is_open_ = handle->file_var_.Open(file_name, handle->record_size_);
  rt::TakeIoResult();
  if (!handle->is_open_) return handle;
  handle->ReadRecord(0, handle->header_frame_);
  if (info[TInfoBlock::InfoLength] >= kCurrentInfoLength) return handle;
  // The stored block was short: bytes 57 to 60 keep what was read.
  std::copy(completed.bytes.begin(), completed.bytes.begin() + kCurrentInfoLength + 1,
            handle->header_frame_.Slot(handle->info_slot_));
  if (mode >= 2) handle->WriteRecord(0, handle->header_frame_);
  return handle;
}

std::unique_ptr<TFichier> TFichier::CreateNew(const std::string& file_name,
                                              const TShortString& title, TInfoBlock info) {
  std::unique_ptr<TFichier> handle(new TFichier(file_name));
  info = CompletedInfo(info);
  handle->SetGeometry(info[TInfoBlock::FirstGroupSlots], info[TInfoBlock::SecondGroupSlots]);
  handle->open_mode_ = 2;
  // A geometry that does not fit the frame is refused before the file is
  // touched.
  if (!GeometryFitsFrame(handle->first_group_slots_, handle->second_group_slots_)) return handle;
  handle->is_open_ = handle->file_var_.Create(file_name, handle->record_size_);
  rt::TakeIoResult();
  if (!handle->is_open_) return handle;
  TRecordFrame& header = handle->header_frame_;
  header = TRecordFrame{};
  StoreSlot(header.Slot(handle->first_slot_), title.data());
  StoreSlot(header.Slot(handle->info_slot_), info.bytes.data());
  handle->WriteRecord(0, header);
  return handle;
}

void TFichier::GetTitle(TShortString& title) const {
  title.fill(0);
  StoreSlot(title.data(), header_frame_.Slot(first_slot_));
}

void TFichier::GetInfo(TInfoBlock& info) const {
  const uint8_t* slot = header_frame_.Slot(info_slot_);
  std::copy(slot, slot + SlotSize, info.bytes.begin());
}

void TFichier::ReadRecord(uint32_t n, TRecordFrame& frame) {
  file_var_.Seek(n);
  rt::CheckIoResult();
  file_var_.Read(frame.Record(slots_per_record_).Data());
  rt::CheckIoResult();
}

uint64_t TFichier::RecordCount() {
  uint64_t count = file_var_.RecordCount();
  rt::CheckIoResult();
  return count;
}

void TFichier::WriteRecord(uint32_t n, TRecordFrame& frame) {
  const MutableRecordView record = frame.Record(slots_per_record_);
  for (int i = 1; i <= record.Slots(); ++i) record.ClearSlotTail(i);
  file_var_.Seek(n);
  rt::CheckIoResult();
  file_var_.Write(record.Data());
  rt::CheckIoResult();
}

void TFichier::AddRecord(uint32_t after, TRecordFrame frame) {
  TRecordFrame& new_card = frame;  // the operation's own copy
  TRecordFrame& header = header_frame_;
  uint32_t new_record;
  if (header.Link(FreeHead) != 0) {
    TRecordFrame free_record;
    new_record = header.Link(FreeHead);
    ReadRecord(new_record, free_record);
    header.SetLink(FreeHead, free_record.Link(NextFree));
  } else {
    new_record = static_cast<uint32_t>(RecordCount());
  }
  // The neighbours that will point at the new card: the card it follows
  // (After) and the card after that, or the old first card.
  TRecordFrame card_before, card_after;
  uint32_t record_before = 0, record_after = 0;
  bool writes_before = false, writes_after = false;
  if (header.Link(LastCard) == 0) {
    new_card.SetLink(PrevCard, 0);
    new_card.SetLink(NextCard, 0);
    header.SetLink(LastCard, new_record);
    header.SetLink(FirstCard, new_record);
  } else if (after == 0) {
    record_after = header.Link(FirstCard);  // the old first card
    ReadRecord(record_after, card_after);
    card_after.SetLink(PrevCard, new_record);
    new_card.SetLink(PrevCard, 0);
    new_card.SetLink(NextCard, record_after);
    header.SetLink(FirstCard, new_record);
    writes_after = true;
  } else {
    record_before = after;
    ReadRecord(record_before, card_before);
    const uint32_t successor = card_before.Link(NextCard);
    if (successor == 0) {
      card_before.SetLink(NextCard, new_record);
      new_card.SetLink(PrevCard, after);
      header.SetLink(LastCard, new_record);
      new_card.SetLink(NextCard, 0);
    } else {
      record_after = successor;
      ReadRecord(record_after, card_after);
      new_card.SetLink(PrevCard, after);
      card_after.SetLink(PrevCard, new_record);
      new_card.SetLink(NextCard, successor);
      card_before.SetLink(NextCard, new_record);
      writes_after = true;
    }
    writes_before = true;
  }
  new_card.SetLink(SelfIndex, new_record);
  new_card.SetLink(NextFree, 0);
  // The new card is written before any record that points at it, and the
  // header last: when its write fails, most often because it appends to a
  // full disk or past a file-size limit, no link leads to it and the list
  // on disk is the one before the call.
  WriteRecord(new_record, new_card);
  if (writes_after) WriteRecord(record_after, card_after);
  if (writes_before) WriteRecord(record_before, card_before);
  WriteRecord(0, header);
}

}  // namespace cardfile
