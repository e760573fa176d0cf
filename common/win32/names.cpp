// Whether names stay beneath the root folder on Win32. The system resolves
// links (reparse points) itself, and what it resolved a name to is read
// back from an open handle as its final path, then compared with the root's.
// Folder creation and a name's kind, as on POSIX.
#include "path_parts.h"
#include "platform.h"
#include "win32.h"

namespace gobtools::win32 {

HANDLE OpenForQuestions(const std::string& name, DWORD flags) {
  return CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

std::string FinalPathOf(HANDLE handle) {
  std::string path(MAX_PATH, '\0');
  DWORD length = GetFinalPathNameByHandleA(handle, path.data(), path.size(), FILE_NAME_NORMALIZED);
  if (length >= path.size()) {  // too short: the length asked for counts the terminator
    path.resize(length);
    length = GetFinalPathNameByHandleA(handle, path.data(), path.size(), FILE_NAME_NORMALIZED);
    if (length >= path.size()) return {};
  }
  path.resize(length);
  return path;
}

// Asked once per root rather than for every entry.
std::string RootFinalPath(platform::RootState& root) {
  if (!root.finalPath.empty()) return root.finalPath;
  const HANDLE handle = OpenForQuestions(root.folder.empty() ? "." : root.folder);
  if (handle == INVALID_HANDLE_VALUE) return {};
  root.finalPath = FinalPathOf(handle);
  CloseHandle(handle);
  return root.finalPath;
}

bool LiesWithin(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty() || !path.starts_with(folder)) return false;
  // The folder itself, or a separator where its name ends (a drive's root ends in one).
  return path.size() == folder.size() || folder.back() == '\\' || path[folder.size()] == '\\';
}

}  // namespace gobtools::win32

namespace gobtools::platform {

using win32::FinalPathOf;
using win32::LastError;
using win32::LiesWithin;
using win32::OpenForQuestions;
using win32::Rooted;

namespace {

enum class Step { Within, Outside, Missing };

// Where the name made of the parts so far leads. Opened with the reparse
// flag, a link is seen as itself, and where it leads is asked by opening it
// again, followed; a broken link leads nowhere that can be told. (Wine
// follows links even with the flag: the first final path is already the
// link's target.) A name the system gives no final path (a device) is no
// place in the folder.
Step StepTo(const std::string& name, const std::string& root) {
  const HANDLE part = OpenForQuestions(name, FILE_FLAG_OPEN_REPARSE_POINT);
  if (part == INVALID_HANDLE_VALUE) return Step::Missing;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(part, &info) != 0;
  const std::string path = FinalPathOf(part);
  CloseHandle(part);
  if (!known || !LiesWithin(path, root)) return Step::Outside;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return Step::Within;
  const HANDLE target = OpenForQuestions(name);
  if (target == INVALID_HANDLE_VALUE) return Step::Outside;
  const std::string targetPath = FinalPathOf(target);
  CloseHandle(target);
  return LiesWithin(targetPath, root) ? Step::Within : Step::Outside;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

RootStateOwner MakeRootState(const std::string& folder) {
  return {new RootState{folder, {}}, [](RootState* state) { delete state; }};
}

bool IsBelowRoot(RootState& root, const std::string& name) {
  if (IsSeparator(name.front()) || name.find(':') != std::string::npos) return false;
  const std::string top = win32::RootFinalPath(root);
  if (top.empty()) return false;
  // Part by part, each existing one within the root; what does not exist yet
  // is made within the last one that does.
  std::string prefix = root.folder;
  for (const std::string& part : PathParts(name)) {
    if (part == "..") return false;
    if (!prefix.empty()) prefix += '\\';
    prefix.append(part);
    const Step step = StepTo(prefix, top);
    if (step == Step::Outside) return false;
    if (step == Step::Missing) break;
  }
  return true;
}

int32_t MakeFolder(RootState& root, const std::string& name) {
  return CreateDirectoryA(Rooted(root, name).c_str(), nullptr) ? 0 : LastError();
}

int32_t FileKind(RootState& root, const std::string& name) {
  WIN32_FIND_DATAA data{};
  const HANDLE search = FindFirstFileA(Rooted(root, name).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

}  // namespace gobtools::platform
