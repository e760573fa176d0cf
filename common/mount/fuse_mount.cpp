// The mount through libfuse 3's path API, loaded with dlopen when a mount is
// asked for. The path API gives each spelling a user types a node of its
// own, so the kernel's cache never sees one folder under two names. One
// thread serves every request; data go from the archive's descriptor to the
// kernel by splice where it allows, never through a buffer of ours.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mount_service.h"

extern char** environ;

namespace gobtools {

namespace {

constexpr const char* FuseLibrary = "libfuse3.so.3";
// fuse_new's version whose fuse_operations this file fills.
constexpr const char* FuseNewVersion = "FUSE_3.1";
// The kernel's largest read request (256 pages): asked for, so that a read
// of a large file takes few round trips.
constexpr unsigned LargestRead = 1u << 20;
// The tree never changes while mounted: the kernel may keep what it learnt.
constexpr double CachedSeconds = 24 * 60 * 60;
constexpr long FuseMagic = 0x65735546;  // statfs's f_type of a FUSE mount
constexpr size_t LogLineSize = 512;
constexpr std::array<int, 3> Interruptions = {SIGINT, SIGTERM, SIGHUP};

// libfuse's calls, looked up in the library loaded at run time.
struct FuseCalls {
  fuse* (*create)(fuse_args*, const fuse_operations*, size_t, void*) = nullptr;
  decltype(&fuse_mount) mount = nullptr;
  decltype(&fuse_unmount) unmount = nullptr;
  decltype(&fuse_destroy) destroy = nullptr;
  decltype(&fuse_loop) loop = nullptr;
  decltype(&fuse_get_session) session = nullptr;
  decltype(&fuse_set_signal_handlers) setSignalHandlers = nullptr;
  decltype(&fuse_remove_signal_handlers) removeSignalHandlers = nullptr;
  decltype(&fuse_daemonize) daemonize = nullptr;
  decltype(&fuse_set_log_func) setLogFunction = nullptr;
  decltype(&fuse_opt_free_args) freeArguments = nullptr;
};

template <typename Call>
void LookUp(void* library, const char* name, Call& call, const char* version = nullptr) {
  void* found = version == nullptr ? dlsym(library, name) : dlvsym(library, name, version);
  call = reinterpret_cast<Call>(found);
}

// Loads libfuse 3: "" when every call was found, else why not.
std::string LoadFuse(FuseCalls& calls) {
  void* library = dlopen(FuseLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::string("FUSE is not available (") + dlerror() + "); install fuse3";
  }
  LookUp(library, "fuse_new", calls.create, FuseNewVersion);
  LookUp(library, "fuse_mount", calls.mount);
  LookUp(library, "fuse_unmount", calls.unmount);
  LookUp(library, "fuse_destroy", calls.destroy);
  LookUp(library, "fuse_loop", calls.loop);
  LookUp(library, "fuse_get_session", calls.session);
  LookUp(library, "fuse_set_signal_handlers", calls.setSignalHandlers);
  LookUp(library, "fuse_remove_signal_handlers", calls.removeSignalHandlers);
  LookUp(library, "fuse_daemonize", calls.daemonize);
  LookUp(library, "fuse_set_log_func", calls.setLogFunction);
  LookUp(library, "fuse_opt_free_args", calls.freeArguments);
  const bool complete = calls.create && calls.mount && calls.unmount && calls.destroy &&
                        calls.loop && calls.session && calls.setSignalHandlers &&
                        calls.removeSignalHandlers && calls.daemonize && calls.setLogFunction &&
                        calls.freeArguments;
  return complete ? ""
                  : std::string("FUSE is not available: ") + FuseLibrary + " is older than 3.7";
}

// What the callbacks read: set once before the mount, then only read.
struct Served {
  const MountTree* tree = nullptr;
  int archive = -1;
  timespec time{};  // the archive's modification time
  uid_t owner = 0;
  gid_t group = 0;
};
Served served;

// libfuse's last message, for the line that says why a mount failed.
std::array<char, LogLineSize> lastLogLine{};

void KeepLogLine(fuse_log_level, const char* format, va_list arguments) {
  std::vsnprintf(lastLogLine.data(), lastLogLine.size(), format, arguments);
}

std::string LastLogLine() {
  std::string line(lastLogLine.data());
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  constexpr std::string_view Prefix = "fuse: ";
  if (line.starts_with(Prefix)) line.erase(0, Prefix.size());
  return line;
}

void Describe(const MountNode& node, struct stat& status) {
  status = {};
  status.st_mode = node.folder ? S_IFDIR | 0555 : S_IFREG | 0444;
  status.st_nlink = node.folder ? 2 : 1;
  status.st_size = node.folder ? 0 : node.data.size;
  status.st_blocks = (status.st_size + 511) / 512;
  status.st_blksize = LargestRead;  // readers such as cat read this much at a time
  status.st_uid = served.owner;
  status.st_gid = served.group;
  status.st_atim = served.time;
  status.st_mtim = served.time;
  status.st_ctim = served.time;
}

int GetAttributes(const char* path, struct stat* status, fuse_file_info*) {
  const MountNode* node = served.tree->Find(path);
  if (node == nullptr) return -ENOENT;
  Describe(*node, *status);
  return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  const MountNode* node = served.tree->Find(path);
  if (node == nullptr) return -ENOENT;
  if (!node->folder) return -ENOTDIR;
  const auto none = static_cast<fuse_fill_dir_flags>(0);
  fill(buffer, ".", nullptr, 0, none);
  fill(buffer, "..", nullptr, 0, none);
  for (const uint32_t index : node->children) {
    const MountNode& child = served.tree->Node(index);
    struct stat status {};
    Describe(child, status);
    if (fill(buffer, child.name.c_str(), &status, 0, none) != 0) return -ENOMEM;
  }
  return 0;
}

int OpenFile(const char* path, fuse_file_info* file) {
  const MountNode* node = served.tree->Find(path);
  if (node == nullptr) return -ENOENT;
  if (node->folder) return -EISDIR;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  file->keep_cache = 1;  // the bytes never change while mounted
  return 0;
}

// The bytes are named, not copied: libfuse reads them from the archive's
// descriptor at their position (pread), or splices them to the kernel.
int ReadBytes(const char* path, fuse_bufvec** result, size_t size, off_t offset, fuse_file_info*) {
  const MountNode* node = served.tree->Find(path);
  if (node == nullptr) return -ENOENT;
  if (!node->data.inside) return -EIO;
  const int64_t left = offset >= node->data.size ? 0 : node->data.size - offset;
  const auto count = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size)));
  // libfuse frees it with free().
  auto* bytes = static_cast<fuse_bufvec*>(std::malloc(sizeof(fuse_bufvec)));
  if (bytes == nullptr) return -ENOMEM;
  *bytes = fuse_bufvec{};
  bytes->count = 1;
  bytes->buf[0].size = count;
  bytes->buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
  bytes->buf[0].fd = served.archive;
  bytes->buf[0].pos = node->data.offset + offset;
  *result = bytes;
  return 0;
}

void* Start(fuse_conn_info* connection, fuse_config* config) {
  config->use_ino = 0;  // a node per spelling, numbered by libfuse
  config->kernel_cache = 1;
  config->entry_timeout = CachedSeconds;
  config->attr_timeout = CachedSeconds;
  config->negative_timeout = CachedSeconds;
  connection->want |= connection->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
  connection->max_read = LargestRead;  // as the mount option says it
  return nullptr;
}

fuse_operations Operations() {
  fuse_operations operations{};
  operations.getattr = GetAttributes;
  operations.readdir = ReadFolder;
  operations.open = OpenFile;
  operations.read_buf = ReadBytes;
  operations.init = Start;
  return operations;
}

// A mount point must be an empty folder: mounting over files would hide them.
std::string CheckMountPoint(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    close(fd);
    return std::strerror(error);
  }
  bool empty = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(listing);
  return empty ? "" : "not an empty folder";
}

// libfuse's signal handlers end the loop, and the mount with it; they take
// only signals left at their default, so gob's own are taken away first.
// A signal that was ignored when gob started (nohup) stays ignored.
void HandOverSignals() {
  for (const int interruption : Interruptions) {
    struct sigaction current {};
    sigaction(interruption, nullptr, &current);
    if (current.sa_handler != SIG_IGN) signal(interruption, SIG_DFL);
  }
  signal(SIGPIPE, SIG_IGN);
}

// The options of the mount: read-only always, others' access only when asked
// and then checked by the kernel against the modes.
std::vector<std::string> MountArguments(const MountRequest& request) {
  std::string options = "ro,fsname=gob,subtype=gob,max_read=" + std::to_string(LargestRead);
  if (request.allowOther) options += ",allow_other,default_permissions";
  return {"gob", "-o", options};
}

}  // namespace

bool MountBuilt() {
  return true;
}

std::string ServeMount(const MountRequest& request, const MountTree& tree) {
  FuseCalls calls;
  if (std::string failure = LoadFuse(calls); !failure.empty()) return failure;
  if (std::string failure = CheckMountPoint(request.folder); !failure.empty()) {
    return request.folder + ": " + failure;
  }
  // By its full path: the server leaves the current folder, and unmounts
  // by that name at its end.
  const std::unique_ptr<char, decltype(&std::free)> folder(
      realpath(request.folder.c_str(), nullptr), &std::free);
  if (folder == nullptr) return request.folder + ": " + std::strerror(errno);
  struct stat archive {};
  if (fstat(static_cast<int>(request.archive), &archive) != 0) return std::strerror(errno);
  served = Served{&tree, static_cast<int>(request.archive), archive.st_mtim, getuid(), getgid()};
  calls.setLogFunction(KeepLogLine);
  std::vector<std::string> words = MountArguments(request);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args arguments = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
  const fuse_operations operations = Operations();
  fuse* mounted = calls.create(&arguments, &operations, sizeof operations, nullptr);
  calls.freeArguments(&arguments);
  if (mounted == nullptr) return "FUSE refused the mount: " + LastLogLine();
  if (calls.mount(mounted, folder.get()) != 0) {
    calls.destroy(mounted);
    // Where libfuse left it to fusermount3, the helper has said why itself.
    const std::string why = LastLogLine();
    return request.folder + ": " + (why.empty() ? "FUSE could not mount it" : why);
  }
  // Without -f the caller's process ends here once the mount is ready, and
  // a process of its own, with no terminal, serves it.
  if (!request.foreground) calls.daemonize(0);
  fuse_session* session = calls.session(mounted);
  HandOverSignals();
  calls.setSignalHandlers(session);
  const int ended = calls.loop(mounted);
  calls.removeSignalHandlers(session);
  calls.unmount(mounted);
  calls.destroy(mounted);
  // A signal ends the loop with its number, as an unmount ends it with 0.
  return ended >= 0 ? "" : std::string("serving the mount failed: ") + std::strerror(-ended);
}

std::string Unmount(const std::string& folder) {
  struct statfs mounted {};
  // A mount whose server has gone answers ENOTCONN, and is unmounted too.
  const bool answered = statfs(folder.c_str(), &mounted) == 0;
  if (!answered && errno != ENOTCONN) return std::strerror(errno);
  if (answered && mounted.f_type != FuseMagic) return "not a FUSE mount";
  if (umount2(folder.c_str(), UMOUNT_NOFOLLOW) == 0) return "";
  if (errno == EINVAL) return "not a mount point";
  if (errno != EPERM) return std::strerror(errno);
  // A user's own mount is unmounted by the system's helper, which made it.
  std::array<std::string, 5> words = {"fusermount3", "-u", "-q", "--", folder};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t helper = 0;
  if (const int error = posix_spawnp(&helper, argv[0], nullptr, nullptr, argv.data(), environ);
      error != 0) {
    return std::string("fusermount3: ") + std::strerror(error);
  }
  int status = 0;
  while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "fusermount3 -u could not unmount it";
}

}  // namespace gobtools
