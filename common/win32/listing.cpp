// Folders on Win32: listings in the system's own order and a folder's
// identity; folder creation, the questions about names and whether one
// stays beneath the root are names.cpp's.
#include "attributes.h"
#include "error_codes.h"
#include "platform.h"
#include "win32.h"

namespace gobtools::platform {

using win32::LastError;
using win32::OpenForQuestions;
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

}  // namespace

int32_t ListFolder(RootState& root, const std::string& pattern, const std::vector<Identity>&,
                   FolderListing& listing) {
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

int32_t FolderIdentity(RootState& root, const std::string& name, Identity& identity) {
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

}  // namespace gobtools::platform
