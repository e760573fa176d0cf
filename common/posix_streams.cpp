// Standard error and the clock on a POSIX host.
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "posix.h"

namespace bundra::platform {

const char* NativeLineEnd() {
  return "\n";
}

int32_t ErrorWrite(const char* data, size_t size) {
  // write may move fewer bytes than asked, so the loop goes on from where it stopped until every
  // byte is out.
  while (size > 0) {
    const ssize_t put = write(STDERR_FILENO, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return posix::CodeOf(errno);
    data += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

int64_t Milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying; for example, 5 s and 2,500,000 ns give 5002, and the rest of the
  // millisecond is dropped.
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace bundra::platform
