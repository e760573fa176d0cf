// The mount through libfuse 3's low-level API, loaded with dlopen when a
// mount is asked for. Nodes are numbered by the tree: node i is inode i + 1,
// for the spelling it is shown under, reached from its folder's own number.
// Any other spelling a user types (another letter case, a stored name shown
// decoded) gets a number of its own for that folder, counted and let go as
// the kernel forgets it, so that the kernel's cache never sees one folder
// under two names. One thread serves every request. A folder's listing
// gives its entries' attributes (readdirplus), and folders are not opened,
// so that walking a tree costs no request per entry, only a listing per folder.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "fault_hook.h"
#include "mount_service.h"

extern char** environ;

namespace gobtools {

namespace {

constexpr const char* FuseLibrary = "libfuse3.so.3";
constexpr const char* FuseFirstVersion = "FUSE_3.0";
// The kernel's largest read request (256 pages): asked for, so that a read
// of a large file takes few round trips.
constexpr unsigned LargestRead = 1u << 20;
constexpr unsigned FolderBlockSize = 4096;
// The tree never changes while mounted: the kernel may keep what it learnt.
constexpr double CachedSeconds = 24 * 60 * 60;
// The file system type a mount of gob's has in the kernel's table.
constexpr std::string_view GobMountType = "fuse.gob";
constexpr std::string_view FuseMountType = "fuse";
constexpr size_t LogLineSize = 512;
constexpr std::array<int, 3> Interruptions = {SIGINT, SIGTERM, SIGHUP};

// libfuse's calls, looked up in the library loaded at run time.
struct FuseCalls {
  decltype(&fuse_session_new) create = nullptr;
  decltype(&fuse_session_mount) mount = nullptr;
  decltype(&fuse_session_unmount) unmount = nullptr;
  decltype(&fuse_session_destroy) destroy = nullptr;
  decltype(&fuse_session_loop) loop = nullptr;
  decltype(&fuse_set_signal_handlers) setSignalHandlers = nullptr;
  decltype(&fuse_remove_signal_handlers) removeSignalHandlers = nullptr;
  decltype(&fuse_daemonize) daemonize = nullptr;
  decltype(&fuse_set_log_func) setLogFunction = nullptr;
  decltype(&fuse_opt_free_args) freeArguments = nullptr;
  decltype(&fuse_reply_err) replyError = nullptr;
  decltype(&fuse_reply_none) replyNone = nullptr;
  decltype(&fuse_reply_entry) replyEntry = nullptr;
  decltype(&fuse_reply_attr) replyAttributes = nullptr;
  decltype(&fuse_reply_open) replyOpen = nullptr;
  decltype(&fuse_reply_buf) replyBytes = nullptr;
  decltype(&fuse_add_direntry) addEntry = nullptr;
  decltype(&fuse_add_direntry_plus) addEntryPlus = nullptr;
};
FuseCalls fuseCalls;

template <typename Call>
bool LookUp(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlvsym(library, name, FuseFirstVersion));
  if (call == nullptr) call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

// Loads libfuse 3: "" when every call was found, else why not.
std::string LoadFuse(FuseCalls& calls) {
  void* library = dlopen(FuseLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::string("FUSE is not available (") + dlerror() + "); install fuse3";
  }
  bool complete = LookUp(library, "fuse_session_new", calls.create);
  complete &= LookUp(library, "fuse_session_mount", calls.mount);
  complete &= LookUp(library, "fuse_session_unmount", calls.unmount);
  complete &= LookUp(library, "fuse_session_destroy", calls.destroy);
  complete &= LookUp(library, "fuse_session_loop", calls.loop);
  complete &= LookUp(library, "fuse_set_signal_handlers", calls.setSignalHandlers);
  complete &= LookUp(library, "fuse_remove_signal_handlers", calls.removeSignalHandlers);
  complete &= LookUp(library, "fuse_daemonize", calls.daemonize);
  complete &= LookUp(library, "fuse_set_log_func", calls.setLogFunction);
  complete &= LookUp(library, "fuse_opt_free_args", calls.freeArguments);
  complete &= LookUp(library, "fuse_reply_err", calls.replyError);
  complete &= LookUp(library, "fuse_reply_none", calls.replyNone);
  complete &= LookUp(library, "fuse_reply_entry", calls.replyEntry);
  complete &= LookUp(library, "fuse_reply_attr", calls.replyAttributes);
  complete &= LookUp(library, "fuse_reply_open", calls.replyOpen);
  complete &= LookUp(library, "fuse_reply_buf", calls.replyBytes);
  complete &= LookUp(library, "fuse_add_direntry", calls.addEntry);
  complete &= LookUp(library, "fuse_add_direntry_plus", calls.addEntryPlus);
  return complete ? ""
                  : std::string("FUSE is not available: ") + FuseLibrary + " is older than 3.7";
}

// A number given to a spelling other than the one a node is shown under,
// held while the kernel holds it.
struct Alias {
  uint32_t node = MountTree::None;  // None: free
  uint64_t lookups = 0;
  uint64_t generation = 0;
  std::pair<fuse_ino_t, std::string> key;  // the folder's number and the spelling
};

// What the callbacks read and keep: set once before the mount; only the
// aliases change while it is served.
struct Served {
  const MountTree* tree = nullptr;
  int archive = -1;
  timespec time{};  // the archive's modification time
  uid_t owner = 0;
  gid_t group = 0;
  std::vector<Alias> aliases;  // inode AliasBase() + i
  std::vector<uint32_t> freeAliases;
  std::map<std::pair<fuse_ino_t, std::string>, uint32_t> aliasOf;
  std::vector<char> bytes;    // one read's data
  std::vector<char> listing;  // one listing's entries
};
Served served;

fuse_ino_t InodeOf(uint32_t node) {
  return fuse_ino_t{node} + FUSE_ROOT_ID;
}

fuse_ino_t AliasBase() {
  return InodeOf(static_cast<uint32_t>(served.tree->NodeCount()));
}

// The node an inode stands for, or None.
uint32_t NodeOf(fuse_ino_t inode) {
  if (inode >= FUSE_ROOT_ID && inode < AliasBase()) {
    return static_cast<uint32_t>(inode - FUSE_ROOT_ID);
  }
  const fuse_ino_t slot = inode - AliasBase();
  return inode >= AliasBase() && slot < served.aliases.size() ? served.aliases[slot].node
                                                              : MountTree::None;
}

// The inode for a node reached from a folder by a spelling, counted as one
// lookup more where it is an alias. A node's own number needs its folder's
// own number and the spelling it is shown under.
fuse_ino_t Reached(fuse_ino_t folder, uint32_t node, std::string_view spelling,
                   uint64_t& generation) {
  generation = 0;
  const MountTree& tree = *served.tree;
  if (NodeOf(folder) + FUSE_ROOT_ID == folder && spelling == tree.NameOf(tree.Node(node))) {
    return InodeOf(node);
  }
  auto key = std::make_pair(folder, std::string(spelling));
  auto found = served.aliasOf.find(key);
  if (found == served.aliasOf.end()) {
    uint32_t slot = 0;
    if (served.freeAliases.empty()) {
      slot = static_cast<uint32_t>(served.aliases.size());
      served.aliases.emplace_back();
    } else {
      slot = served.freeAliases.back();
      served.freeAliases.pop_back();
    }
    Alias& alias = served.aliases[slot];
    alias.node = node;
    alias.lookups = 0;
    ++alias.generation;  // a number used again names a new object
    alias.key = key;
    found = served.aliasOf.emplace(std::move(key), slot).first;
  }
  Alias& alias = served.aliases[found->second];
  ++alias.lookups;
  generation = alias.generation;
  return AliasBase() + found->second;
}

void Forget(fuse_ino_t inode, uint64_t count) {
  if (inode < AliasBase()) return;  // the tree's own numbers stay for the mount's life
  const fuse_ino_t slot = inode - AliasBase();
  if (slot >= served.aliases.size()) return;
  Alias& alias = served.aliases[slot];
  alias.lookups -= std::min(alias.lookups, count);
  if (alias.lookups > 0 || alias.node == MountTree::None) return;
  served.aliasOf.erase(alias.key);
  alias.node = MountTree::None;
  alias.key = {};
  served.freeAliases.push_back(static_cast<uint32_t>(slot));
}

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

void Describe(const MountNode& node, fuse_ino_t inode, struct stat& status) {
  status = {};
  status.st_ino = inode;
  status.st_mode = node.folder() ? S_IFDIR | 0555 : S_IFREG | 0444;
  status.st_nlink = node.folder() ? 2 : 1;
  status.st_size = served.tree->DataOf(node).size;
  status.st_blocks = (status.st_size + 511) / 512;
  // Readers such as cat read a file's block size at a time; the C library
  // sizes a folder's listing buffer by it, and the kernel allocates as much
  // for each listing request: a page suffices for a folder.
  status.st_blksize = node.folder() ? FolderBlockSize : LargestRead;
  status.st_uid = served.owner;
  status.st_gid = served.group;
  status.st_atim = served.time;
  status.st_mtim = served.time;
  status.st_ctim = served.time;
}

fuse_entry_param EntryOf(uint32_t node, fuse_ino_t inode, uint64_t generation) {
  fuse_entry_param entry{};
  entry.ino = inode;
  entry.generation = generation;
  entry.attr_timeout = CachedSeconds;
  entry.entry_timeout = CachedSeconds;
  Describe(served.tree->Node(node), inode, entry.attr);
  return entry;
}

void LookUpName(fuse_req_t request, fuse_ino_t folder, const char* name) {
  const uint32_t parent = NodeOf(folder);
  if (parent == MountTree::None) {
    fuseCalls.replyError(request, ESTALE);
    return;
  }
  const uint32_t node = served.tree->Child(parent, name);
  if (node == MountTree::None) {
    // Remembered by the kernel as missing: the tree never changes.
    fuse_entry_param missing{};
    missing.entry_timeout = CachedSeconds;
    fuseCalls.replyEntry(request, &missing);
    return;
  }
  uint64_t generation = 0;
  const fuse_ino_t inode = Reached(folder, node, name, generation);
  const fuse_entry_param entry = EntryOf(node, inode, generation);
  if (fuseCalls.replyEntry(request, &entry) != 0) Forget(inode, 1);
}

void ForgetOne(fuse_req_t request, fuse_ino_t inode, uint64_t count) {
  Forget(inode, count);
  fuseCalls.replyNone(request);
}

void ForgetMany(fuse_req_t request, size_t count, fuse_forget_data* forgotten) {
  for (size_t i = 0; i < count; ++i) Forget(forgotten[i].ino, forgotten[i].nlookup);
  fuseCalls.replyNone(request);
}

void GetAttributes(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
  const uint32_t node = NodeOf(inode);
  if (node == MountTree::None) {
    fuseCalls.replyError(request, ESTALE);
    return;
  }
  struct stat status {};
  Describe(served.tree->Node(node), inode, status);
  fuseCalls.replyAttributes(request, &status, CachedSeconds);
}

// A folder's listing from an offset: "." and ".." first, then the children
// in their order; with plus, each child's attributes and a lookup of it.
void ListFolder(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, bool plus) {
  const uint32_t node = NodeOf(inode);
  if (node == MountTree::None) {
    fuseCalls.replyError(request, ESTALE);
    return;
  }
  const MountTree& tree = *served.tree;
  const MountNode& folder = tree.Node(node);
  if (!folder.folder()) {
    fuseCalls.replyError(request, ENOTDIR);
    return;
  }
  // Kept from one listing to the next: the kernel may ask for a megabyte,
  // and filling that afresh for each folder would cost more than the folder.
  std::vector<char>& listing = served.listing;
  if (listing.size() < size) listing.resize(size);
  size_t used = 0;
  const auto entries = static_cast<off_t>(folder.count) + 2;
  for (off_t at = std::max<off_t>(offset, 0); at < entries; ++at) {
    const bool self = at < 2;
    const uint32_t child = self ? node : folder.first + static_cast<uint32_t>(at - 2);
    const std::string name = at == 0   ? "."
                             : at == 1 ? ".."
                                       : std::string(tree.NameOf(tree.Node(child)));
    const size_t room = size - used;
    const size_t needed =
        plus ? fuseCalls.addEntryPlus(request, nullptr, 0, name.c_str(), nullptr, 0)
             : fuseCalls.addEntry(request, nullptr, 0, name.c_str(), nullptr, 0);
    if (needed > room) break;
    if (plus) {
      // The kernel counts no lookup for "." and "..".
      uint64_t generation = 0;
      const fuse_ino_t reached = self ? inode : Reached(inode, child, name, generation);
      const fuse_entry_param entry = EntryOf(child, reached, generation);
      fuseCalls.addEntryPlus(request, listing.data() + used, room, name.c_str(), &entry, at + 1);
    } else {
      struct stat status {};
      status.st_mode = tree.Node(child).folder() ? S_IFDIR : S_IFREG;
      fuseCalls.addEntry(request, listing.data() + used, room, name.c_str(), &status, at + 1);
    }
    used += needed;
  }
  fuseCalls.replyBytes(request, listing.data(), used);
}

// Folders need no opening: told so once, the kernel stops asking, and
// caches their listings (libfuse would answer each opening with success).
void OpenFolder(fuse_req_t request, fuse_ino_t, fuse_file_info*) {
  fuseCalls.replyError(request, ENOSYS);
}

void ReadFolder(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  ListFolder(request, inode, size, offset, false);
}

void ReadFolderPlus(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                    fuse_file_info*) {
  ListFolder(request, inode, size, offset, true);
}

// The one answer for an entry's data: EIO where they cannot be read, at the
// mount (below 0, beyond the archive's end then) or now (the archive cut
// short since); else the count of bytes read into served.bytes. Read into a
// buffer of ours, so that a short read is seen: handing libfuse the
// archive's descriptor would send whatever the file still holds.
int64_t ReadEntryData(const MountNode& node, off_t offset, size_t size) {
  const MountedData data = served.tree->DataOf(node);
  if (!data.readable) return -EIO;
  const int64_t left = offset >= data.size ? 0 : data.size - offset;
  const auto count = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size)));
  if (served.bytes.size() < count) served.bytes.resize(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(served.archive, served.bytes.data() + done, count - done,
                              data.offset + offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -EIO;  // fewer bytes than the entry promises
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(count);
}

void OpenFile(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
  const uint32_t node = NodeOf(inode);
  if (node == MountTree::None) {
    fuseCalls.replyError(request, ESTALE);
    return;
  }
  const MountNode& found = served.tree->Node(node);
  if (found.folder()) {
    fuseCalls.replyError(request, EISDIR);
    return;
  }
  if ((file->flags & O_ACCMODE) != O_RDONLY) {
    fuseCalls.replyError(request, EROFS);
    return;
  }
  // Data that cannot be read fail at the opening too: an entry of size
  // below 0 shows 0 bytes, which the kernel would never ask for.
  if (const int64_t failed = ReadEntryData(found, 0, 0); failed < 0) {
    fuseCalls.replyError(request, static_cast<int>(-failed));
    return;
  }
  file->keep_cache = 1;  // the bytes never change while mounted
  fuseCalls.replyOpen(request, file);
}

void ReadBytes(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  const uint32_t node = NodeOf(inode);
  if (node == MountTree::None) {
    fuseCalls.replyError(request, ESTALE);
    return;
  }
  const int64_t count = ReadEntryData(served.tree->Node(node), offset, size);
  if (count < 0) {
    fuseCalls.replyError(request, static_cast<int>(-count));
    return;
  }
  fuseCalls.replyBytes(request, served.bytes.data(), static_cast<size_t>(count));
}

void Start(void*, fuse_conn_info* connection) {
  connection->want |= connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT;
  // Every listing gives attributes, so that a walk needs no lookup per entry.
  connection->want |= connection->capable & FUSE_CAP_READDIRPLUS;
  connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
  connection->max_read = LargestRead;  // as the mount option says it
}

fuse_lowlevel_ops Operations() {
  fuse_lowlevel_ops operations{};
  operations.init = Start;
  operations.lookup = LookUpName;
  operations.forget = ForgetOne;
  operations.forget_multi = ForgetMany;
  operations.getattr = GetAttributes;
  operations.opendir = OpenFolder;
  operations.readdir = ReadFolder;
  operations.readdirplus = ReadFolderPlus;
  operations.open = OpenFile;
  operations.read = ReadBytes;
  return operations;
}

// Whether an open folder is the root of a mount: the kernel says so where it
// can; elsewhere a folder on another device than its parent is one.
bool IsMountRoot(int folderFd) {
  struct statx status {};
  if (statx(folderFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) == 0 &&
      (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat own {};
  struct stat parent {};
  return fstat(folderFd, &own) == 0 && fstatat(folderFd, "..", &parent, 0) == 0 &&
         own.st_dev != parent.st_dev;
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
  const bool mounted = IsMountRoot(dirfd(listing));
  closedir(listing);
  if (empty) return "";
  // Its files are another mount's, most often an earlier gob mount's.
  return mounted ? "already a mount point: unmount it first" : "not an empty folder";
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
  FuseCalls& calls = fuseCalls;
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
  served.tree = &tree;
  served.archive = static_cast<int>(request.archive);
  served.time = archive.st_mtim;
  served.owner = getuid();
  served.group = getgid();
  // What building the tree took and gave back goes back to the system.
  malloc_trim(0);
  calls.setLogFunction(KeepLogLine);
  std::vector<std::string> words = MountArguments(request);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args arguments = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
  const fuse_lowlevel_ops operations = Operations();
  fuse_session* session = calls.create(&arguments, &operations, sizeof operations, nullptr);
  calls.freeArguments(&arguments);
  if (session == nullptr) return "FUSE refused the mount: " + LastLogLine();
  if (calls.mount(session, folder.get()) != 0) {
    calls.destroy(session);
    // Where libfuse left it to fusermount3, the helper has said why itself.
    const std::string why = LastLogLine();
    return request.folder + ": " + (why.empty() ? "FUSE could not mount it" : why);
  }
  // Without -f the caller's process ends here once the mount is ready, and
  // a process of its own, with no terminal, serves it.
  if (!request.foreground) calls.daemonize(0);
  HandOverSignals();
  calls.setSignalHandlers(session);
  const int ended = calls.loop(session);
  calls.removeSignalHandlers(session);
  calls.unmount(session);
  calls.destroy(session);
  // A signal ends the loop with its number, as an unmount ends it with 0.
  return ended >= 0 ? "" : std::string("serving the mount failed: ") + std::strerror(-ended);
}

namespace {

// The kernel's number of the mount a descriptor lies on (fdinfo), or "".
// Asks nothing of the file system itself, so that a mount whose server
// has gone answers too.
std::string MountIdOf(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  for (std::string line; std::getline(info, line);) {
    constexpr std::string_view Field = "mnt_id:";
    if (!line.starts_with(Field)) continue;
    std::string id;
    std::istringstream(line.substr(Field.size())) >> id;
    return id;
  }
  return "";
}

// The file system type of a mount from the kernel's table: the word after
// " - " on the line of that number.
std::string MountType(const std::string& mountId) {
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    if (mountId.empty() || !line.starts_with(mountId + " ")) continue;
    const size_t split = line.find(" - ");
    if (split == std::string::npos) return "";
    std::string type;
    std::istringstream(line.substr(split + 3)) >> type;
    return type;
  }
  return "";
}

// A folder's path as its parent and its last part, none "." or "..".
std::pair<std::string, std::string> ParentAndLast(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") {
    const std::unique_ptr<char, decltype(&std::free)> full(realpath(folder.c_str(), nullptr),
                                                           &std::free);
    path = full == nullptr ? "/" : full.get();
    slash = path.rfind('/');
    last = path.substr(slash + 1);
  }
  if (slash == std::string::npos) return {".", last};
  return {slash == 0 ? "/" : path.substr(0, slash), last};
}

// Whether a part of a pinned folder is the top of a mount of gob's: "" when
// it is, else why not.
std::string CheckGobMount(int parent, const std::string& last) {
  if (last.empty()) return "not a mount point";
  const int fd = openat(parent, last.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const std::string id = MountIdOf(fd);
  close(fd);
  const std::string type = MountType(id);
  if (type != GobMountType) {
    return type.starts_with(FuseMountType) ? "a FUSE mount, but not one of gob's"
                                           : "not a FUSE mount";
  }
  // Below a mount's top, the folder lies on the same mount as its parent.
  return id == MountIdOf(parent) ? "not a mount point" : "";
}

// Unmounts through the system's helper, which checks for itself that the
// user may: a user's own mount was made by it.
std::string UnmountByHelper(const std::string& folder) {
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

}  // namespace

std::string Unmount(const std::string& folder) {
  // The parent is opened once, and both the check and root's unmount name
  // the folder through it: a parent swapped for a link in between changes
  // neither. The folder itself cannot be renamed away while it is mounted
  // on, and holding it open would keep it busy.
  const auto [parentPath, last] = ParentAndLast(folder);
  const int parent = open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return std::strerror(errno);
  std::string failure = CheckGobMount(parent, last);
  if (!failure.empty()) {
    // Nothing to unmount.
  } else if (geteuid() != 0) {
    failure = UnmountByHelper(folder);
  } else if (const int32_t fault = InjectedFault(Operation::Unmount); fault != 0) {
    failure = std::strerror(fault);
  } else {
    const std::string pinned = "/proc/self/fd/" + std::to_string(parent) + "/" + last;
    if (umount2(pinned.c_str(), UMOUNT_NOFOLLOW) != 0) {
      failure = errno == EINVAL ? "not a mount point" : std::strerror(errno);
    }
  }
  close(parent);
  return failure;
}

}  // namespace gobtools
