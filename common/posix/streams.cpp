// Standard error and the clock on a POSIX host.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "posix.h"

namespace gobtools::posix {

// A write may put fewer bytes than asked, so the loop moves on past what was put and asks again:
// with 100 bytes and 60 put, the next call writes the last 40. Another failure returns its errno,
// with the bytes before it already written.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace gobtools::posix

namespace gobtools::platform {

const char* NativeLineEnd() {
  return "\n";
}

int32_t ErrorWrite(const char* data, size_t size) {
  const int error = posix::WriteAll(STDERR_FILENO, data, size);
  return error == 0 ? 0 : posix::CodeOf(error);
}

bool ErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool OutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

int64_t Milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds times 1000 plus whole milliseconds of the nanoseconds: 2 s and 500000000 ns give 2500.
  // The clock is monotonic, so only differences between two readings mean anything.
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool UserTextIsUtf8() {
  // The environment's locale, asked without changing the process's own.
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // A locale that cannot be made counts as not UTF-8.
  if (user == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, user);
  // Both spellings of the codeset name are accepted, in any letter case.
  const bool utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  freelocale(user);
  return utf8;
}

// A terminal here takes the bytes themselves.
int32_t ConsoleWriteText(bool, const char*, size_t, bool& written) {
  // Nothing is written here, and the call still succeeds.
  written = false;
  return 0;
}

}  // namespace gobtools::platform
