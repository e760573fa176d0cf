// Folders on Win32: listings in the system's own order, folder creation,
// and the questions about names.
#include <array>

#include "checked_file.h"
#include "failure.h"
#include "listing.h"
#include "platform.h"
#include "win32.h"

namespace bundra::platform {

using win32::LastError;
using win32::Rooted;

namespace {

// The system's attribute bits never carry the layer's own ones.
constexpr uint32_t LayerBits = faNotRegular | faLinkLoop;

FolderEntry Describe(const WIN32_FIND_DATAA& data) {
  FolderEntry entry;
  entry.name = data.cFileName;
  entry.attributes = data.dwFileAttributes & ~LayerBits;
  entry.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  FILETIME local{};
  WORD date = 0;
  WORD time = 0;
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, &date, &time);
  entry.time = (uint32_t{date} << 16) | time;
  return entry;
}

// An existing file or folder opened for its identity or its final path
// only: no access asked; backup semantics let a folder open.
HANDLE OpenForQuestions(const std::string& name) {
  return CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The path of an existing file or folder as the system resolves it, links
// and letter case included; empty when it cannot be resolved (a broken link).
std::string FinalPath(const std::string& name) {
  const HANDLE handle = OpenForQuestions(name);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::array<char, 4 * MAX_PATH> path{};
  const DWORD length =
      GetFinalPathNameByHandleA(handle, path.data(), path.size(), FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (length == 0 || length >= path.size()) return {};
  return std::string(path.data(), length);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

int32_t ListFolder(const std::string& root, const std::string& pattern,
                   const std::vector<Identity>&, FolderListing& listing) {
  // Cut short, a pattern would be another one: "folder\*." lists fewer
  // names, and the folder's own name lists the folder, which the scan then
  // enters again and again. A folder whose pattern does not fit is unlisted.
  const std::string name = Rooted(root, pattern);
  if (name.size() > MaxPathLength) return ERROR_FILENAME_EXCED_RANGE;
  WIN32_FIND_DATAA data{};
  const HANDLE search = FindFirstFileA(name.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  do {
    listing.entries.push_back(Describe(data));
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return 0;
}

int32_t MakeFolder(const std::string& root, const std::string& name) {
  return CreateDirectoryA(Rooted(root, name).c_str(), nullptr) ? 0 : LastError();
}

int32_t FileKind(const std::string& root, const std::string& name) {
  WIN32_FIND_DATAA data{};
  const HANDLE search = FindFirstFileA(Rooted(root, name).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

int32_t FolderIdentity(const std::string& root, const std::string& name, Identity& identity) {
  // Cut short, the name would be a folder above this one.
  const std::string path = Rooted(root, name);
  if (path.size() > MaxPathLength) return ERROR_FILENAME_EXCED_RANGE;
  const HANDLE handle = OpenForQuestions(path);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const int32_t code = known ? 0 : LastError();
  CloseHandle(handle);
  if (code != 0) return code;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
  identity = {info.dwVolumeSerialNumber,
              (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return 0;
}

bool IsBelowRoot(const std::string& root, const std::string& name) {
  if (IsSeparator(name.front()) || name.find(':') != std::string::npos) return false;
  // Only a link (a reparse point) among the parts that exist can lead elsewhere.
  std::string prefix = root;
  std::string deepest;
  bool throughLink = false;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part(name.data() + start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (!prefix.empty()) prefix += '\\';
    prefix.append(part);
    const DWORD attributes = GetFileAttributesA(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) break;
    throughLink = throughLink || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    deepest = prefix;
  }
  if (!throughLink) return true;
  // A broken link has no final path: what it names would be made wherever it points.
  const std::string target = FinalPath(deepest);
  const std::string folder = FinalPath(root.empty() ? "." : root);
  if (target.empty() || folder.empty()) return false;
  if (!target.starts_with(folder)) return false;
  // Below it: the same folder, or a separator where its name ends (a drive's root ends in one).
  return target.size() == folder.size() || folder.back() == '\\' || target[folder.size()] == '\\';
}

void ForgetFolders() {}  // the system itself knows its folders

}  // namespace bundra::platform
