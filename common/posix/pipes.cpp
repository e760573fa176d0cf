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
  // A FIFO's opening waits for a writer, as any reader's does; the opening
  // is judged after, on its descriptor.
  const std::string path = posix::HostPath(root, name);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return posix::CodeOf(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
    close(fd);
    return ErrorCode::AccessDenied;
  }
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
