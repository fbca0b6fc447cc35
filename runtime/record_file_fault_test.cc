// Record files over a file system that fails on demand: every path from a
// system failure to the I/O code, the ones no real kernel gives at will
// included (a transfer cut short, nothing written without a reason).
#include <gtest/gtest.h>

#include <string>

#include "runtime/exceptions.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/record_file.h"
#include "testing/memory_files.h"

namespace {

using testing_support::FaultyFiles;
using testing_support::MemoryFiles;
using testing_support::UseFiles;
using Call = FaultyFiles::Call;
namespace system_error = rt::system_error;

class RecordFileFaults : public ::testing::Test {
 protected:
  RecordFileFaults() : faulty_(memory_), use_(faulty_) {
    memory_.Put("f", "0000111122");  // two whole records of 4 and a partial one
    rt::TakeIoResult();
    rt::SetFileMode(2);
  }
  ~RecordFileFaults() override { EXPECT_EQ(memory_.OpenCount(), 0u); }

  MemoryFiles memory_;
  FaultyFiles faulty_;
  UseFiles use_;
};

// What one failing call of each kind gives the caller.
TEST_F(RecordFileFaults, EachFailureSetsItsCode) {
  const struct {
    const char* what;
    Call call;
    rt::SystemError error;
    uint32_t code;
  } cases[] = {
      {"open, no such file", Call::kOpen, system_error::kNotFound, rt::kFileNotFound},
      {"open, refused", Call::kOpen, system_error::kAccessDenied, rt::kAccessDenied},
      {"open, held by another", Call::kOpen, system_error::kSharing, rt::kSharingViolation},
      {"read, device", Call::kRead, system_error::kIo, 1117},
      {"write, disk full", Call::kWrite, system_error::kDiskFull, rt::kDiskFull},
      {"write, device", Call::kWrite, system_error::kIo, 1117},
      {"size, device", Call::kSize, system_error::kIo, 1117},
      {"close, disk full", Call::kClose, system_error::kDiskFull, rt::kDiskFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    faulty_.Fail(c.call, 1, c.error);
    rt::RecordFile file;
    char record[4] = {'a', 'b', 'c', 'd'};
    if (file.Open("f", 4)) {
      file.Read(record);
      file.Write(record);
      file.RecordCount();
      file.Close();
    }
    EXPECT_EQ(rt::TakeIoResult(), c.code);
  }
}

TEST_F(RecordFileFaults, TransfersCutShortAreCompletedAtTheRightOffsets) {
  rt::RecordFile file;
  ASSERT_TRUE(file.Open("f", 4));
  faulty_.Limit(Call::kRead, 0, 1);  // one byte at a time
  faulty_.Limit(Call::kWrite, 0, 3);
  char record[4];
  file.Seek(1);
  file.Read(record);
  file.Seek(2);  // over the partial record
  file.Write("wxyz");
  file.Close();
  EXPECT_EQ(rt::TakeIoResult(), 0u);
  EXPECT_EQ(std::string(record, 4), "1111");
  EXPECT_EQ(faulty_.Count(Call::kRead), 4);
  EXPECT_EQ(faulty_.Count(Call::kWrite), 2);
  EXPECT_EQ(memory_.Get("f"), "00001111wxyz");
}

// A write that moves nothing and gives no reason would loop forever: it is a
// short write, and the record is reported as not written.
TEST_F(RecordFileFaults, NothingWrittenIsAShortWrite) {
  rt::RecordFile file;
  ASSERT_TRUE(file.Open("f", 4));
  file.Seek(0);
  file.Write("abcd");
  EXPECT_EQ(rt::TakeIoResult(), 0u);
  faulty_.Limit(Call::kWrite, 1, 2);
  faulty_.Limit(Call::kWrite, 2, 0);
  file.Write("efgh");
  EXPECT_EQ(rt::TakeIoResult(), rt::kShortWrite);
  file.Close();
  EXPECT_EQ(memory_.Get("f"), "abcdef1122");
}

// The end of the file in the middle of a record.
TEST_F(RecordFileFaults, TheEndInsideARecordIsAShortRead) {
  rt::RecordFile file;
  ASSERT_TRUE(file.Open("f", 4));
  char record[4];
  file.Seek(2);
  file.Read(record);
  EXPECT_EQ(rt::TakeIoResult(), rt::kShortRead);
  file.Close();
}

// The code reaches the caller of a checked operation as EInOutError with its
// message.
TEST_F(RecordFileFaults, AFullDiskIsReportedWithItsOwnNumber) {
  rt::RecordFile file;
  ASSERT_TRUE(file.Open("f", 4));
  faulty_.Fail(Call::kWrite, 1, system_error::kDiskFull);
  file.Write("abcd");
  try {
    rt::CheckIoResult();
    FAIL() << "no exception";
  } catch (const rt::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), 112u);
    EXPECT_STREQ(e.Message(), "Erreur E/S 112");
  }
  file.Close();
}

// The sharing rule of the in-memory files is the platform's: readers share,
// a writer is alone, and a refused create leaves the file as it was.
TEST_F(RecordFileFaults, MemoryFilesKeepTheSharingRule) {
  rt::SetFileMode(0);
  rt::RecordFile reader, second_reader, writer, creator;
  ASSERT_TRUE(reader.Open("f", 4));
  EXPECT_TRUE(second_reader.Open("f", 4));
  rt::SetFileMode(2);
  EXPECT_FALSE(writer.Open("f", 4));
  EXPECT_EQ(rt::TakeIoResult(), rt::kSharingViolation);
  EXPECT_FALSE(creator.Create("f", 4));
  EXPECT_EQ(rt::TakeIoResult(), rt::kSharingViolation);
  EXPECT_EQ(memory_.Get("f"), "0000111122");
  reader.Close();
  second_reader.Close();
  ASSERT_TRUE(creator.Create("f", 4));
  EXPECT_EQ(creator.RecordCount(), 0u);
  creator.Close();
  EXPECT_EQ(rt::TakeIoResult(), 0u);
}

}  // namespace

namespace {

// The files in memory rename as Windows does: not while either name is held
// open; and a failing rename leaves both files as they were.
TEST_F(RecordFileFaults, RenameOfHeldFilesAndAFailingRename) {
  memory_.Put("g", "new");
  {
    rt::File held;
    ASSERT_EQ(held.Open("f", rt::Access::kRead), 0u);
    EXPECT_EQ(rt::RenameFile("g", "f"), rt::kSharingViolation);
    EXPECT_EQ(rt::RenameFile("f", "h"), rt::kSharingViolation);
  }
  faulty_.Fail(Call::kRename, 1, system_error::kDiskFull);
  EXPECT_EQ(rt::RenameFile("g", "f"), rt::kDiskFull);
  EXPECT_EQ(memory_.Get("f"), "0000111122");
  EXPECT_EQ(rt::RenameFile("g", "f"), 0u);
  EXPECT_EQ(memory_.Get("f"), "new");
  EXPECT_FALSE(memory_.Has("g"));
}

}  // namespace
