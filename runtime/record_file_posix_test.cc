// The POSIX side of record files: system calls interrupted by a signal are
// made again, and errno values become the I/O codes of the messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/record_file.h"
#include "testing/memory_files.h"

namespace {

using testing_support::FaultyFiles;
using testing_support::MemoryFiles;
using testing_support::UseFiles;
using Call = FaultyFiles::Call;

TEST(RecordFilePosix, InterruptedCallsAreMadeAgain) {
  MemoryFiles memory;
  memory.Put("f", "00001111");
  FaultyFiles faulty(memory);
  UseFiles use(faulty);
  rt::TakeIoResult();
  rt::SetFileMode(2);
  rt::RecordFile file;
  ASSERT_TRUE(file.Open("f", 4));
  faulty.Fail(Call::kRead, 1, EINTR);
  faulty.Fail(Call::kWrite, 1, EINTR);
  faulty.Fail(Call::kWrite, 2, EINTR);
  faulty.Fail(Call::kSize, 1, EINTR);
  char record[4];
  file.Seek(1);
  file.Read(record);
  file.Write("abcd");
  EXPECT_EQ(file.RecordCount(), 3u);
  file.Close();
  EXPECT_EQ(rt::TakeIoResult(), 0u);
  EXPECT_EQ(std::string(record, 4), "1111");
  EXPECT_EQ(memory.Get("f"), "00001111abcd");
  EXPECT_EQ(faulty.Count(Call::kRead), 2);
  EXPECT_EQ(faulty.Count(Call::kWrite), 3);
  EXPECT_EQ(faulty.Count(Call::kSize), 2);
}

// The errno values that the messages are keyed on: a full disk or a file
// over its size limit is 112, not the short write 101.
TEST(RecordFilePosix, ErrnoValuesBecomeTheirCodes) {
  const struct {
    int error;
    uint32_t code;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {EACCES, 5},
      {EROFS, 5},    {EISDIR, 5},  {EWOULDBLOCK, 32}, {ENOSPC, 112}, {EFBIG, 112},
      {EDQUOT, 112}, {EBADF, 6},   {EPIPE, 109},      {EIO, 1117},   {EXDEV, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::IoCodeFromSystemError(static_cast<rt::SystemError>(c.error)), c.code)
        << "errno " << c.error;
  }
  EXPECT_TRUE(rt::IsInterruption(EINTR));
  EXPECT_FALSE(rt::IsInterruption(EAGAIN));
}

}  // namespace
