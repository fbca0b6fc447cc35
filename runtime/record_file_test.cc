/*
 * Tests record files on the real file system. SetUp writes the ten-byte file "0000111122" into a
 * temporary directory and takes any code left from before. Each test sets a file mode just before
 * Open, then checks the code that TakeIoResult takes after a step. The cases cover record counts,
 * positioned writes and appends, the failure codes, the sharing rules within one process and
 * across processes, Create over a file that is held open, offsets past 32 bits and replacing one
 * file by another.
 */
#include "runtime/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/io_error.h"
#include "testing/platform.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::OtherProcess;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Opens name with the given file-open mode and gives the code the open took.
uint32_t OpenWithMode(rt::RecordFile& file, const std::string& name, uint8_t mode) {
  // Open uses the mode set here. In these tests, 0 opens for reading only and 2 for reading and
  // writing.
  rt::SetFileMode(mode);
  file.Open(name, 4);
  // Open's own result is dropped: the code taken here tells success (0) or the reason for a
  // failure.
  return rt::TakeIoResult();
}

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::TakeIoResult();
    path_ = dir_.File("records");
    WriteFileBytes(path_, "0000111122");  // two whole records of 4 and a partial one
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(RecordFileTest, CountsWholeRecordsAndReadsThem) {
  rt::RecordFile file;
  ASSERT_EQ(OpenWithMode(file, path_, 0), 0u);
  // Ten bytes hold two whole records of 4; the last 2 bytes are not counted.
  EXPECT_EQ(file.RecordCount(), 2u);
  char record[4];
  // Seek(1) puts the position at byte 4, and Read then moves it to record 2, whose 2 bytes give
  // kShortRead.
  file.Seek(1);
  file.Read(record);
  EXPECT_EQ(rt::TakeIoResult(), 0u);
  EXPECT_EQ(std::string(record, 4), "1111");
  file.Read(record);  // the partial record is not a record
  EXPECT_EQ(rt::TakeIoResult(), rt::kShortRead);
}

TEST_F(RecordFileTest, WritesAtAPositionAndAppendsAtTheEnd) {
  rt::RecordFile file;
  ASSERT_EQ(OpenWithMode(file, path_, 2), 0u);
  // Record 2 begins at byte 8: the write replaces "22" and ends at byte 12, the next one appends
  // bytes 12 to 16, and Seek(0) overwrites the first record, so there are 4 records in all.
  file.Seek(2);  // over the partial record
  file.Write("abcd");
  file.Write("efgh");  // the position moved on: appends
  file.Seek(0);
  file.Write("wxyz");
  EXPECT_EQ(rt::TakeIoResult(), 0u);
  EXPECT_EQ(file.RecordCount(), 4u);
  file.Close();
  EXPECT_EQ(ReadFileBytes(path_), "wxyz1111abcdefgh");
}

TEST_F(RecordFileTest, FailuresSetTheirCodes) {
  char record[4] = {};
  rt::RecordFile closed;
  // A RecordFile that was never opened gives kFileNotOpen for every operation, Close included.
  closed.Seek(0);
  EXPECT_EQ(rt::TakeIoResult(), rt::kFileNotOpen);
  closed.Read(record);
  EXPECT_EQ(rt::TakeIoResult(), rt::kFileNotOpen);
  closed.Write(record);
  EXPECT_EQ(rt::TakeIoResult(), rt::kFileNotOpen);
  closed.RecordCount();
  EXPECT_EQ(rt::TakeIoResult(), rt::kFileNotOpen);
  closed.Close();
  EXPECT_EQ(rt::TakeIoResult(), rt::kFileNotOpen);

  rt::RecordFile reader;
  ASSERT_EQ(OpenWithMode(reader, path_, 0), 0u);
  // Writing through a read-only open gives the same code, and the file's bytes stay as they were.
  reader.Write(record);  // opened for reading only
  EXPECT_EQ(rt::TakeIoResult(), rt::kFileNotOpen);
  EXPECT_EQ(ReadFileBytes(path_), "0000111122");

  rt::RecordFile other;
  EXPECT_EQ(OpenWithMode(other, dir_.File("missing"), 0), rt::kFileNotFound);
  EXPECT_EQ(OpenWithMode(other, dir_.File("no/such/folder"), 0),
            testing_support::kMissingFolderCode);
  // A regular file used as a folder gives kPathNotFound, an empty name kFileNotFound, and a
  // directory kAccessDenied, for Create as well as Open.
  EXPECT_EQ(OpenWithMode(other, path_ + "/below-a-file", 0), rt::kPathNotFound);
  EXPECT_EQ(OpenWithMode(other, "", 0), rt::kFileNotFound);
  EXPECT_EQ(OpenWithMode(other, dir_.path(), 0), rt::kAccessDenied);
  EXPECT_FALSE(other.Create(dir_.path(), 4));
  EXPECT_EQ(rt::TakeIoResult(), rt::kAccessDenied);
  EXPECT_FALSE(other.Create(dir_.File("no/such/folder"), 4));
  EXPECT_EQ(rt::TakeIoResult(), testing_support::kMissingFolderCode);
  // The failed attempts leave the object closed.
  EXPECT_FALSE(other.IsOpen());
}

TEST_F(RecordFileTest, ANonRegularFileIsRefusedWithoutWaiting) {
  // A FIFO must not wait for a writer; a device opens and is then refused.
  std::string name = testing_support::NonRegularFile(dir_);
  rt::RecordFile file;
  EXPECT_EQ(OpenWithMode(file, name, 0), rt::kAccessDenied);
  EXPECT_FALSE(file.Create(name, 4));
  EXPECT_EQ(rt::TakeIoResult(), rt::kAccessDenied);
}

TEST_F(RecordFileTest, SharingRuleWithinOneProcess) {
  // Every open lets others read but not write.
  const struct {
    uint8_t first, second;
    uint32_t code;
  } cases[] = {
      {0, 0, 0}, {0, 2, 32}, {2, 0, 32}, {2, 2, 32}, {0, 1, 32}, {1, 0, 32},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so each pair is destroyed at the end of its case. The next case's
    // first open relies on that to find the file free.
    rt::RecordFile first, second;
    ASSERT_EQ(OpenWithMode(first, path_, c.first), 0u);
    EXPECT_EQ(OpenWithMode(second, path_, c.second), c.code)
        << int{c.first} << " then " << int{c.second};
  }
  // After the first closes, the file is free again.
  rt::RecordFile first, second;
  ASSERT_EQ(OpenWithMode(first, path_, 2), 0u);
  first.Close();
  EXPECT_EQ(OpenWithMode(second, path_, 2), 0u);
}

TEST_F(RecordFileTest, CreateOverAHeldFileChangesNothing) {
  std::string link = dir_.File("hard-link");
  // A hard link names the same file, so Create through either name meets the reader's hold, gives
  // kSharingViolation and leaves the bytes untouched.
  std::filesystem::create_hard_link(path_, link);
  for (const std::string& name : {path_, link}) {
    rt::RecordFile reader, created;
    ASSERT_EQ(OpenWithMode(reader, path_, 0), 0u);
    EXPECT_FALSE(created.Create(name, 4));
    EXPECT_EQ(rt::TakeIoResult(), rt::kSharingViolation);
    EXPECT_EQ(ReadFileBytes(path_), "0000111122");
  }
  rt::RecordFile created;
  // The loop's reader is gone, so Create empties the file to 0 records.
  EXPECT_TRUE(created.Create(path_, 4));  // no longer held: emptied
  EXPECT_EQ(created.RecordCount(), 0u);
}

TEST_F(RecordFileTest, SharingRuleAcrossProcesses) {
  {
    // A reader in another process still lets this process read, but not write or create; a writer
    // in another process refuses even a reader.
    OtherProcess reader(path_, 0);
    ASSERT_TRUE(reader.opened());
    rt::RecordFile file;
    EXPECT_EQ(OpenWithMode(file, path_, 0), 0u);
    rt::RecordFile writer;
    EXPECT_EQ(OpenWithMode(writer, path_, 2), rt::kSharingViolation);
    EXPECT_FALSE(writer.Create(path_, 4));
    EXPECT_EQ(rt::TakeIoResult(), rt::kSharingViolation);
  }
  {
    OtherProcess writer(path_, 2);
    ASSERT_TRUE(writer.opened());
    rt::RecordFile file;
    EXPECT_EQ(OpenWithMode(file, path_, 0), rt::kSharingViolation);
  }
  EXPECT_EQ(ReadFileBytes(path_), "0000111122");
}

TEST_F(RecordFileTest, RecordsBeyondFourGibibytes) {
  // A sparse file: record 20,000,000 of 382 bytes lies near 7.6 GB.
  std::string large = dir_.File("large");
  // Record 20,000,000 of 382 bytes starts at byte 7,640,000,000, past 2^32. A 32-bit offset would
  // put it elsewhere, and the size after the write is 20,000,001 × 382.
  testing_support::MakeSparseFile(large, "", 0);
  rt::SetFileMode(2);
  rt::RecordFile file;
  ASSERT_TRUE(file.Open(large, 382));
  std::string record(382, 'r');
  record[0] = 'A';
  file.Seek(20'000'000);
  file.Write(record.data());
  ASSERT_EQ(rt::TakeIoResult(), 0u);
  EXPECT_EQ(file.RecordCount(), 20'000'001u);
  EXPECT_EQ(std::filesystem::file_size(large), 20'000'001ULL * 382);
  std::string back(382, '\0');
  file.Seek(20'000'000);
  file.Read(back.data());
  EXPECT_EQ(rt::TakeIoResult(), 0u);
  EXPECT_EQ(back, record);
}

}  // namespace

namespace {

// A finished file takes the place of another in one step; a missing one is
// named as such.
TEST_F(RecordFileTest, RenameReplacesAFile) {
  const std::string finished = dir_.File("finished");
  WriteFileBytes(finished, "new");
  // RenameFile returns an I/O code. The first call replaces the contents of path_ and removes the
  // source; the second finds no source, gives kFileNotFound and leaves the target as it was.
  EXPECT_EQ(rt::RenameFile(finished, path_), 0u);
  EXPECT_EQ(ReadFileBytes(path_), "new");
  EXPECT_FALSE(testing_support::PathExists(finished));
  EXPECT_EQ(rt::RenameFile(finished, path_), rt::kFileNotFound);
  EXPECT_EQ(ReadFileBytes(path_), "new");
}

}  // namespace
