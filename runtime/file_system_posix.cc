#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/file_system.h"

namespace rt {
namespace {

SystemError LastError() { return static_cast<SystemError>(errno); }

class PosixFileSystem : public FileSystem {
 public:
  bool Exists(const std::string& name) override {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  SystemError Open(const std::string& name, Access access, bool create, Handle* handle) override {
    if (name.empty()) return ENOENT;
    int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
    if (create) flags = O_RDWR | O_CREAT;
    // Non-blocking, so that a FIFO cannot hang the open.
    int fd = open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd == -1) return LastError();
    SystemError error = Lock(fd, access != Access::kRead || create);
    // Lock first, empty afterwards: a file that another open holds is
    // refused before a byte of it is lost.
    if (error == 0 && create && ftruncate(fd, 0) != 0) error = LastError();
    if (error != 0) {
      close(fd);
      return error;
    }
    *handle = fd;
    return 0;
  }

  SystemError ReadAt(Handle handle, void* data, size_t size, uint64_t offset,
                     size_t* done) override {
    ssize_t got = pread(static_cast<int>(handle), data, size, static_cast<off_t>(offset));
    if (got < 0) return LastError();
    *done = static_cast<size_t>(got);
    return 0;
  }

  SystemError WriteAt(Handle handle, const void* data, size_t size, uint64_t offset,
                      size_t* done) override {
    ssize_t put = pwrite(static_cast<int>(handle), data, size, static_cast<off_t>(offset));
    if (put < 0) return LastError();
    *done = static_cast<size_t>(put);
    return 0;
  }

  SystemError Size(Handle handle, uint64_t* size) override {
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0) return LastError();
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  SystemError Close(Handle handle) override {
    return close(static_cast<int>(handle)) == 0 ? 0 : LastError();
  }

  SystemError Remove(const std::string& name) override {
    return unlink(name.c_str()) == 0 ? 0 : LastError();
  }

  SystemError Rename(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
  }

 private:
  // Only a regular file can be a file of records. The sharing lock is shared
  // for an open that only reads, exclusive for one that writes; whole-file
  // flock locks belong to the open, so they conflict inside one process too.
  static SystemError Lock(int fd, bool writes) {
    struct stat st;
    if (fstat(fd, &st) != 0) return LastError();
    if (!S_ISREG(st.st_mode)) return system_error::kAccessDenied;
    if (flock(fd, (writes ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      return errno == EWOULDBLOCK ? system_error::kSharing : LastError();
    }
    return 0;
  }
};

}  // namespace

FileSystem& PlatformFileSystem() {
  static PosixFileSystem files;
  return files;
}

}  // namespace rt
