// The names in an ornview --json export, for the writer and the reader
// alike: a name changed here changes both sides.
#pragma once

#include <string_view>

namespace interchange::json_field {

// The document's members.
inline constexpr std::string_view kHeader = "header";
inline constexpr std::string_view kCards = "cards";
inline constexpr std::string_view kFreeList = "free_list";
inline constexpr std::string_view kCardCount = "card_count";
inline constexpr std::string_view kFreeRecordCount = "free_record_count";
inline constexpr std::string_view kComplete = "complete";
inline constexpr std::string_view kProblem = "problem";
// Last, in an export of the cards a search found: the search, as folded.
inline constexpr std::string_view kSearch = "search";

// The header's.
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kTitleRaw = "title_raw";
inline constexpr std::string_view kSignature = "signature";
inline constexpr std::string_view kDeclaredCodePage = "declared_code_page";
inline constexpr std::string_view kUsedCodePage = "used_code_page";
inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kRevision = "revision";
inline constexpr std::string_view kKind = "kind";
inline constexpr std::string_view kInfoLength = "info_length";
inline constexpr std::string_view kCompletedInfoLength = "completed_info_length";
inline constexpr std::string_view kInfoBytes = "info_bytes";
inline constexpr std::string_view kFirstGroupSlots = "first_group_slots";
inline constexpr std::string_view kSecondGroupSlots = "second_group_slots";
inline constexpr std::string_view kRecordSize = "record_size";
inline constexpr std::string_view kRecords = "records";
inline constexpr std::string_view kPartialRecordBytes = "partial_record_bytes";
inline constexpr std::string_view kWords = "words";
inline constexpr std::string_view kWord0 = "word0";
inline constexpr std::string_view kFreeHead = "free_head";
inline constexpr std::string_view kFirstCard = "first_card";
inline constexpr std::string_view kLastCard = "last_card";

// The values of "signature".
inline constexpr std::string_view kOem = "OEM";
inline constexpr std::string_view kAnsi = "ANSI";

// A card's.
inline constexpr std::string_view kRecord = "record";
inline constexpr std::string_view kFirstGroup = "first_group";
inline constexpr std::string_view kSecondGroup = "second_group";
inline constexpr std::string_view kRaw = "raw";

}  // namespace interchange::json_field
