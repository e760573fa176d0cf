// Files on Win32. Here the system is the one the programs were made for: its
// own letter-case rules, separators and share modes apply as they are.
#include <array>

#include "error_codes.h"
#include "platform.h"
#include "win32.h"

namespace gobtools::platform {

using win32::FinalPathOf;
using win32::LastError;
using win32::LiesWithin;
using win32::Rooted;
using win32::RootFinalPath;

namespace {

HANDLE AsHandle(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Other programs may read the file while it is open here, never write it.
HANDLE OpenShared(const std::string& name, DWORD access, DWORD disposition, DWORD flags = 0) {
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

void FillOpened(HANDLE handle, OpenedFile& file) {
  file.handle = reinterpret_cast<Handle>(handle);
  file.positioned = GetFileType(handle) == FILE_TYPE_DISK;
  LARGE_INTEGER size{};
  file.size = file.positioned && GetFileSizeEx(handle, &size) ? size.QuadPart : 0;
}

int32_t OpenHandle(const std::string& name, DWORD access, DWORD disposition, OpenedFile& file,
                   DWORD flags = 0) {
  const HANDLE handle = OpenShared(name, access, disposition, flags);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  FillOpened(handle, file);
  return 0;
}

constexpr DWORD ReadWrite = GENERIC_READ | GENERIC_WRITE;
// Rounds of opening an existing file, then making a new one, while another
// program makes and removes the name in between.
constexpr int OpeningRounds = 2;

// An existing file as it is, or a new one made with the reparse flag: a
// broken link in its place is then a name taken, never a way to make a file
// wherever it points. A name that is neither an openable file nor free
// (such a link) is refused.
HANDLE OpenOrCreate(const std::string& name, bool& created) {
  for (int round = 0; round < OpeningRounds; ++round) {
    created = false;
    HANDLE handle = OpenShared(name, ReadWrite, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return handle;
    created = true;
    handle = OpenShared(name, ReadWrite, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

// Empties an existing file as CREATE_ALWAYS would: a hidden or system file
// is refused.
int32_t Empty(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(handle)) {
    return LastError();
  }
  return 0;
}

// A file with another name elsewhere (a hard link), perhaps outside the root.
bool HasOtherNames(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks > 1;
}

bool IsSameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The name with its last part spelt as the file system holds it (final, the
// file's final path).
std::string SpellingOnDisk(const std::string& name, const std::string& final) {
  const size_t ownLeaf = final.find_last_of('\\');
  if (ownLeaf == std::string::npos) return name;
  const size_t leaf = name.find_last_of("\\/");
  return (leaf == std::string::npos ? "" : name.substr(0, leaf + 1)) + final.substr(ownLeaf + 1);
}

// Closes a file refused after its opening. One that this opening made is
// removed: found again by its name, and removed only while the name still
// leads to it, so that a name swapped once more never costs another file.
void Discard(HANDLE handle, const std::string& name, bool created) {
  BY_HANDLE_FILE_INFORMATION made{};
  const bool known = created && GetFileInformationByHandle(handle, &made);
  CloseHandle(handle);
  if (!known) return;
  const HANDLE again =
      CreateFileA(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (again == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION found{};
  if (GetFileInformationByHandle(again, &found) && IsSameFile(made, found)) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(again, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(again);
}

// A transfer at a position names it in the OVERLAPPED record; on a handle
// opened for synchronous use the call still completes before it returns.
OVERLAPPED At(int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return at;
}

}  // namespace

int32_t OpenForReading(RootState& root, const std::string& name, OpenedFile& file) {
  // Only read, so opened for reading only: read-only files open too.
  const int32_t code = OpenHandle(Rooted(root, name), GENERIC_READ, OPEN_EXISTING, file);
  if (code != 0 || file.positioned) return code;
  // A device (NUL, CON, a printer) is no file: its bytes never end.
  CloseHandle(AsHandle(file.handle));
  return ERROR_ACCESS_DENIED;
}

namespace {

// Opened, checked to lie beneath the root, and only then emptied: a link
// put in place after the name was judged is refused before anything it
// leads to is emptied, and a file made through it is removed again.
int32_t OpenForWriting(RootState& root, const std::string& name, OpenedFile& file) {
  std::string path = Rooted(root, name);
  bool created = false;
  HANDLE handle = OpenOrCreate(path, created);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const std::string within = RootFinalPath(root);
  if (!created && LiesWithin(FinalPathOf(handle), within) && HasOtherNames(handle)) {
    // Not written through: a fresh file takes the name, in its letter case.
    // It is made exclusively: a name made again meanwhile ends the run
    // instead of being judged once more.
    path = Rooted(root, SpellingOnDisk(name, FinalPathOf(handle)));
    CloseHandle(handle);
    if (!DeleteFileA(path.c_str())) return LastError();
    handle = OpenShared(path, ReadWrite, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    created = true;
  }
  int32_t code = 0;
  if (!LiesWithin(FinalPathOf(handle), within)) {
    code = ERROR_ACCESS_DENIED;
  } else if (!created) {
    code = Empty(handle);
  }
  if (code != 0) {
    Discard(handle, path, created);
    return code;
  }
  FillOpened(handle, file);
  return 0;
}

}  // namespace

// Here the name is judged first and the whole opening waits for
// FinishWriting, so that nothing is made or emptied before it: the folder
// the name needs must exist, as the opening would find.
int32_t PrepareWriting(RootState& root, const std::string& name, PreparedFile& prepared) {
  prepared = PreparedFile{};
  if (!IsBelowRoot(root, name)) {
    prepared.outside = true;
    return 0;
  }
  const size_t last = name.find_last_of("\\/");
  if (last != std::string::npos && last > 0) {
    const DWORD attributes = GetFileAttributesA(Rooted(root, name.substr(0, last)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return ERROR_PATH_NOT_FOUND;
    }
  }
  prepared.kind = PreparedFile::Kind::Deferred;
  prepared.path = name;
  return 0;
}

int32_t FinishWriting(RootState& root, PreparedFile& prepared, OpenedFile& file) {
  prepared.kind = PreparedFile::Kind::None;
  return OpenForWriting(root, prepared.path, file);
}

void AbandonWriting(RootState&, PreparedFile& prepared) {
  prepared.kind = PreparedFile::Kind::None;
}

int32_t CreateExclusive(RootState& root, const std::string& name, OpenedFile& file) {
  // With the reparse flag, a broken link of that name is a name taken.
  return OpenHandle(Rooted(root, name), ReadWrite, CREATE_NEW, file, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::string HostPath(RootState& root, const std::string& name) {
  return Rooted(root, name);
}

std::string PreparedHostPath(RootState& root, const PreparedFile& prepared) {
  return Rooted(root, prepared.path);
}

int32_t StandardFile(int which, Handle& handle) {
  const HANDLE standard = GetStdHandle(which == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  if (standard == INVALID_HANDLE_VALUE) return LastError();
  handle = reinterpret_cast<Handle>(standard);
  return 0;
}

int32_t ReadAt(Handle handle, void* buffer, size_t count, int64_t position, size_t& done) {
  DWORD got = 0;
  OVERLAPPED at = At(position);
  if (!ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &got,
                position >= 0 ? &at : nullptr)) {
    // A read at a position past the end says so instead of reading nothing.
    if (GetLastError() != ERROR_HANDLE_EOF) return LastError();
    got = 0;
  }
  done = got;
  return 0;
}

int32_t WriteAt(Handle handle, const void* buffer, size_t count, int64_t position, size_t& done) {
  DWORD put = 0;
  OVERLAPPED at = At(position);
  if (!WriteFile(AsHandle(handle), buffer, static_cast<DWORD>(count), &put,
                 position >= 0 ? &at : nullptr)) {
    return LastError();
  }
  done = put;
  return 0;
}

int32_t Seek(Handle handle, int64_t position) {
  // No high part: a negative position is refused by the system (131).
  if (SetFilePointer(AsHandle(handle), static_cast<LONG>(position), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    return LastError();
  }
  return 0;
}

int32_t SizeOf(Handle handle, int64_t& size) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(AsHandle(handle), &value)) return LastError();
  size = value.QuadPart;
  return 0;
}

int32_t CopyRange(Handle, int64_t, Handle, int64_t, size_t, size_t&) {
  return NotSupported;  // always through the buffer: one ReadFile and one WriteFile per block
}

int32_t Close(Handle handle) {
  return CloseHandle(AsHandle(handle)) ? 0 : LastError();
}

int32_t Rename(RootState&, const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastError();
}

// The system refuses to replace a read-only file, a folder or a file open
// without sharing its deletion (the archive being read), as an opening for
// writing refuses them; a link at the name is replaced, not followed.
int32_t PutInPlace(RootState& root, const std::string& temporary, const std::string& name,
                   bool replace, bool& outside) {
  outside = !IsBelowRoot(root, name);
  if (outside) return 0;
  const DWORD flags = (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH;
  if (MoveFileExA(Rooted(root, temporary).c_str(), Rooted(root, name).c_str(), flags)) return 0;
  const int32_t code = LastError();
  return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? ErrorCode::AlreadyExists
                                                                   : code;
}

int32_t Remove(const std::string& path) {
  return DeleteFileA(path.c_str()) ? 0 : LastError();
}

}  // namespace gobtools::platform
