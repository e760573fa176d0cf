// Opening beneath the root: the one rule that decides whether a name leads
// outside. The kernel resolves it (openat2 with RESOLVE_BENEATH) where it
// can; elsewhere a walk of O_NOFOLLOW openings, part by part, follows each
// link by hand and refuses one that leaves.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>

#include "fault_hook.h"
#include "posix.h"

namespace gobtools::posix {

namespace {

// Links followed in one resolution, as the kernel allows.
constexpr int MaxLinks = 40;
// A busy kernel may ask for the resolution again.
constexpr int MaxRetries = 8;

bool kernelResolves = true;  // until openat2 turns out to be missing or refused

// A descriptor kept while a walk goes on; closed when replaced or dropped.
class WalkFolder {
 public:
  explicit WalkFolder(int root) : root_(root) {}
  ~WalkFolder() { Drop(); }
  WalkFolder(const WalkFolder&) = delete;
  WalkFolder& operator=(const WalkFolder&) = delete;
  int Fd() const { return own_ >= 0 ? own_ : root_; }
  void Replace(int fd) {
    Drop();
    own_ = fd;
  }
  void Drop() {
    if (own_ >= 0) close(own_);
    own_ = -1;
  }

 private:
  int root_;
  int own_ = -1;
};

int Fail(int error) {
  errno = error;
  return -1;
}

// The walk: every part opened with O_NOFOLLOW from the one before, so a link
// put in place meanwhile makes the opening fail; a link met is read and its
// parts taken in its place, and one that is absolute or climbs above the
// root leads outside (EXDEV).
int OpenByWalk(int root, const std::string& path, int flags, mode_t mode) {
  const std::vector<std::string> named = PathParts(path, "/");
  std::deque<std::string> pending(named.begin(), named.end());
  std::vector<std::string> beneath;  // the folders entered, below the root
  WalkFolder folder(root);
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part == "..") {
      if (beneath.empty()) return Fail(EXDEV);
      beneath.pop_back();
      // Back up by walking again from the root: one descriptor at a time.
      folder.Drop();
      for (const std::string& name : beneath) {
        const int fd =
            openat(folder.Fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        folder.Replace(fd);
      }
      continue;
    }
    const bool last = pending.empty();
    struct stat status {};
    const bool isLink = fstatat(folder.Fd(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(status.st_mode);
    if (isLink && !(last && (flags & (O_NOFOLLOW | O_EXCL)) != 0)) {
      if (++links > MaxLinks) return Fail(ELOOP);
      std::array<char, 4096> target{};
      const ssize_t length = readlinkat(folder.Fd(), part.c_str(), target.data(), target.size());
      if (length < 0 || static_cast<size_t>(length) >= target.size()) return Fail(ELOOP);
      if (target[0] == '/') return Fail(EXDEV);
      const std::vector<std::string> inner =
          PathParts(std::string_view(target.data(), static_cast<size_t>(length)), "/");
      pending.insert(pending.begin(), inner.begin(), inner.end());
      continue;
    }
    if (last) return openat(folder.Fd(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int fd = openat(folder.Fd(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    folder.Replace(fd);
    beneath.push_back(part);
  }
  // The path named the root or a folder reached through ".." and links.
  return openat(folder.Fd(), ".", flags | O_CLOEXEC, mode);
}

#ifdef GOBTOOLS_FAULT_HOOK
bool walkForced = false;
#else
constexpr bool walkForced = false;
#endif

}  // namespace

int RootDescriptor(platform::RootState& root) {
  if (root.fd == -2) {
    const int fd = root.folder.empty()
                       ? AT_FDCWD
                       : open(root.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return -1;  // tried again next time: no descriptor may be left just now
    root.fd = fd;
  }
  return root.fd;
}

int OpenBeneath(int folder, const std::string& path, int flags, mode_t mode) {
  if (folder == -1) return -1;  // the folder could not be opened: errno says why
  if (const int32_t injected = InjectedFault(Operation::Lookup); injected != 0) {
    return Fail(LookupErrorOf(injected));
  }
  const std::string& named = path.empty() ? std::string(".") : path;
  if (kernelResolves && !walkForced) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
      const long fd = syscall(SYS_openat2, folder, named.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EAGAIN && attempt < MaxRetries) continue;
      break;
    }
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
    kernelResolves = false;  // an old kernel, or a filter that refuses the call
  }
  return OpenByWalk(folder, named, flags, mode);
}

}  // namespace gobtools::posix

#ifdef GOBTOOLS_FAULT_HOOK
namespace gobtools {
void ResolveNamesByWalk(bool walk) {
  posix::walkForced = walk;
}
}  // namespace gobtools
#endif
