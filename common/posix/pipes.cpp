// Streams on a POSIX host: a FIFO opened as any reader opens it, and spools
// with no name (O_TMPFILE, or a file removed at once).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "error_codes.h"
#include "posix.h"

namespace gobtools::platform {

int32_t OpenPipe(RootState& root, const std::string& name, OpenedFile& file) {
  // Judged before it is opened for reading: a descriptor of O_PATH opens no
  // device (a name swapped for a link to a tape drive would rewind it) and
  // wakes no FIFO's writer. The FIFO it holds is then opened through it,
  // waiting for a writer as any reader's opening does.
  const std::string path = posix::HostPath(root, name);
  const int held = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (held < 0) return posix::CodeOf(errno);
  struct stat status {};
  if (fstat(held, &status) != 0 || !S_ISFIFO(status.st_mode)) {
    close(held);
    return ErrorCode::AccessDenied;
  }
  const int fd = open(posix::DescriptorPath(held).c_str(), O_RDONLY | O_CLOEXEC);
  const int error = errno;
  close(held);
  if (fd < 0) return posix::CodeOf(error);
  file = {fd, false, 0};
  return 0;
}

int32_t OpenSpool(OpenedFile& file) {
  const char* folder = std::getenv("TMPDIR");
  const std::string temporary = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  int fd = open(temporary.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without O_TMPFILE: a named file, its name removed at once.
    std::string pattern = temporary + "/~BUNDRA.XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
  }
  if (fd < 0) return posix::CodeOf(errno);
  file = {fd, true, 0};
  return 0;
}

}  // namespace gobtools::platform
