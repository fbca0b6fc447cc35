/*
 * Holds the format's byte-level rules: the template that completes short info blocks, the
 * completion itself, the judgement of a file's first 122 bytes and the test of whether a completed
 * block opens. ProbeHeader and CompletedInfo both complete through UpgradeInfo; only CompletedInfo
 * raises the length byte to 56.
 */
#include "cardfile/format.h"

#include <algorithm>

namespace cardfile {

// Bytes 57 to 60 are never copied, since completion stops at byte 56.
const TInfoBlock InfoTemplate = {{
    0x38,                                                  // 0: InfoLength 56
    0x55, 0x51,                                            // 1-2: OEM signature
    0x01,                                                  // 3: Version
    0x01,                                                  // 4: Revision
    0x51,                                                  // 5: FileKind 'Q'
    0x51, 0x41,                                            // 6-7: 'Q' 'A'
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 8-21
    0xB5, 0x01,                                            // 22-23: CodePage 437
    0x4E, 0x59, 0x59, 0x00,                                // 24-27: 'N' 'Y' 'Y' 0
    0x4E, 0x4E, 0x00, 0x4E,                                // 28-31: 'N' 'N' 0 'N'
    0x01, 0x01,                                            // 32-33: 1 + 1 slots
    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 34-54
    0x0A,                                                                       // 55
    0x59,                                                                       // 56: 'Y'
    0,    0,    0,    0,  // 57-60: past InfoLength
}};

void UpgradeInfo(TInfoBlock& info) {
  // Starts just past the stored length, so a block of length 56 or more copies nothing; length 50
  // copies bytes 51 to 56, and length 0 copies 1 to 56, signature included.
  for (size_t i = size_t{info[TInfoBlock::InfoLength]} + 1; i <= kCurrentInfoLength; ++i) {
    info[i] = InfoTemplate[i];
  }
}

TInfoBlock CompletedInfo(const TInfoBlock& stored) {
  TInfoBlock info = stored;
  // A longer stored length, even one above 60, is kept as stored.
  if (info[TInfoBlock::InfoLength] < kCurrentInfoLength) {
    UpgradeInfo(info);
    info[TInfoBlock::InfoLength] = kCurrentInfoLength;
  }
  return info;
}

ProbeVerdict ProbeHeader(const uint8_t (&first)[kProbeSize], TInfoBlock& info) {
  std::copy(first + kInfoOffset, first + kProbeSize, info.bytes.begin());
  const uint16_t signature = info.Word(TInfoBlock::Signature);
  // Signature and Version are judged before completion, so a stored block of length 0 still needs
  // its own stored signature.
  if (signature != kOemSignature && signature != kAnsiSignature) return ProbeVerdict::kNoSignature;
  if (info[TInfoBlock::Version] > kMaxVersion) return ProbeVerdict::kVersionTooHigh;
  if (info[TInfoBlock::InfoLength] < kCurrentInfoLength) UpgradeInfo(info);
  return ProbeVerdict::kCardFile;
}

bool OpensWith(const TInfoBlock& completed) {
  const uint8_t kind = completed[TInfoBlock::FileKind];
  return kind >= 'A' && kind <= 'Z' &&
         GeometryFitsFrame(completed[TInfoBlock::FirstGroupSlots],
                           completed[TInfoBlock::SecondGroupSlots]);
}

}  // namespace cardfile
