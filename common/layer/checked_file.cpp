#include "checked_file.h"

#include <algorithm>
#include <vector>

#include "name_rules.h"
#include "primitives.h"
#include "run.h"
#include "streams.h"

namespace gobtools {

namespace {

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;

void OpenStandard(TCheckedFile& file, int which, const Site& site) {
  Check(primitives::StandardFile(which, file.handle), site);
  file.standard = true;
  file.open = true;
}

// Whether a disk file reaches the byte at end; its size is asked again only
// when the size known does not reach that far.
bool Reaches(TCheckedFile& file, int64_t end) {
  if (file.size < end) primitives::SizeOf(file.handle, file.size);
  return file.size >= end;
}

// Copies up to count bytes inside the system, in as few calls as it takes,
// and gives the bytes moved; it stops early where the system cannot copy.
// A full disk within a block of blockSize bytes is the short write that
// WriteExact would meet there; at a block's first byte it is the system's
// own code, as the block's write would get it.
int64_t CopyInSystem(TCheckedFile& from, TCheckedFile& to, int64_t count, int64_t blockSize,
                     const Site& site) {
  int64_t moved = 0;
  while (moved < count) {
    size_t step = 0;
    const int32_t code = primitives::CopyRange(from.handle, from.position, to.handle, to.position,
                                               static_cast<size_t>(count - moved), step);
    if (code == ErrorCode::DiskFull && moved % blockSize != 0) {
      RaiseInOut(ErrorCode::ShortWrite, site);
    }
    if (code != 0 && code != platform::NotSupported) RaiseInOut(code, site);
    if (code != 0 || step == 0) break;  // the rest goes through the buffer
    from.position += static_cast<int64_t>(step);
    to.position += static_cast<int64_t>(step);
    moved += static_cast<int64_t>(step);
  }
  return moved;
}

// Whether a copy may go inside the system: both disk files, and any bytes at
// all, since one call in place of a read and a write pays from the first
// byte (W1's 4 KiB entries unpack 10 % faster).
bool MayCopyInSystem(const TCheckedFile& from, const TCheckedFile& to, int64_t count) {
  return count > 0 && from.position >= 0 && to.position >= 0;
}

}  // namespace

namespace opening {

const std::string& Begin(TCheckedFile& file, std::string_view name) {
  if (file.open && !file.standard) {
    Forget(file);
    primitives::ReleaseHandle(file.handle);
  }
  file = TCheckedFile{};
  file.name = std::string(name.substr(0, MaxPathLength));
  return file.name;
}

void TakeOver(Root& root, TCheckedFile& file, const platform::OpenedFile& opened) {
  root.HoldFile(opened.handle);
  file.root = &root;
  file.handle = opened.handle;
  file.open = true;
  file.position = opened.positioned ? 0 : -1;
  file.size = opened.size;
}

platform::Handle HandleOf(const TCheckedFile& file, const Site& site) {
  if (!file.open) RaiseInOut(ErrorCode::FileNotOpen, site);
  return file.handle;
}

void Forget(TCheckedFile& file) {
  if (file.root != nullptr) file.root->LetGoFile(file.handle);
  file.root = nullptr;
}

}  // namespace opening

void OpenExisting(Root& root, TCheckedFile& file, std::string_view name, const Site& site) {
  const std::string& used = opening::Begin(file, name);
  if (used.empty()) return OpenStandard(file, StandardInput, site);
  if (HasWildcard(used)) RaiseInOut(ErrorCode::InvalidName, site);
  platform::OpenedFile opened;
  Check(primitives::OpenForReading(root.State(), used, opened), site);
  opening::TakeOver(root, file, opened);
}

void OpenExisting(TCheckedFile& file, std::string_view name, const Site& site) {
  OpenExisting(RunRoot(), file, name, site);
}

void CreateFresh(Root& root, TCheckedFile& file, std::string_view name, const Site& site) {
  TPreparedFile prepared;
  // A name that leads outside is refused as the system refuses an opening.
  if (!PrepareFresh(root, prepared, name)) RaiseInOut(ErrorCode::AccessDenied, site);
  CreatePrepared(file, prepared, site);
}

void CreateFresh(TCheckedFile& file, std::string_view name, const Site& site) {
  CreateFresh(RunRoot(), file, name, site);
}

bool PrepareFresh(Root& root, TPreparedFile& prepared, std::string_view name) {
  AbandonPrepared(prepared);
  prepared = TPreparedFile{};
  prepared.root = &root;
  prepared.name = std::string(name.substr(0, MaxPathLength));
  if (prepared.name.empty()) {
    prepared.standard = true;
    return true;
  }
  if (HasWildcard(prepared.name)) {
    prepared.failure = ErrorCode::InvalidName;
    return true;
  }
  prepared.failure = primitives::PrepareWriting(root.State(), prepared.name, prepared.onDisk);
  // Held as the root's open files are, so that a failure closes it.
  if (prepared.onDisk.IsOpen()) root.HoldFile(prepared.onDisk.file.handle);
  return !prepared.onDisk.outside;
}

void CheckPrepared(const TPreparedFile& prepared, const Site& site) {
  if (prepared.failure == ErrorCode::PathNotFound && prepared.folderError != 0) {
    RaiseInOut(prepared.failure, prepared.folderError, site);
  }
  Check(prepared.failure, site);
}

void CreatePrepared(TCheckedFile& file, TPreparedFile& prepared, const Site& site) {
  opening::Begin(file, prepared.name);
  if (prepared.standard) return OpenStandard(file, StandardOutput, site);
  CheckPrepared(prepared, site);
  Root& root = *prepared.root;
  if (prepared.onDisk.IsOpen()) root.LetGoFile(prepared.onDisk.file.handle);
  platform::OpenedFile opened;
  Check(primitives::FinishWriting(root.State(), prepared.onDisk, opened), site);
  opening::TakeOver(root, file, opened);
}

void AbandonPrepared(TPreparedFile& prepared) {
  if (prepared.root == nullptr) return;  // nothing prepared
  if (prepared.onDisk.IsOpen()) prepared.root->LetGoFile(prepared.onDisk.file.handle);
  primitives::AbandonWriting(prepared.root->State(), prepared.onDisk);
}

void ReadExact(TCheckedFile& file, void* buffer, int32_t count, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  size_t got = 0;
  Check(primitives::ReadAt(handle, buffer, static_cast<size_t>(count), file.position, got), site);
  if (file.position >= 0) file.position += static_cast<int64_t>(got);
  if (got < static_cast<size_t>(count)) RaiseInOut(ErrorCode::ReadPastEnd, site);
}

int32_t ReadAhead(TCheckedFile& file, void* buffer, int32_t count, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  if (file.position < 0) return -1;
  size_t got = 0;
  if (primitives::ReadAhead(handle, buffer, static_cast<size_t>(count), file.position, got) != 0) {
    return -1;
  }
  return static_cast<int32_t>(got);
}

void TakeReadAhead(TCheckedFile& file, int32_t count, const Site& site) {
  opening::HandleOf(file, site);
  size_t got = 0;
  Check(primitives::TakeReadAhead(static_cast<size_t>(count), got), site);
  file.position += static_cast<int64_t>(got);
  if (got < static_cast<size_t>(count)) RaiseInOut(ErrorCode::ReadPastEnd, site);
}

void WriteExact(TCheckedFile& file, const void* buffer, int32_t count, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  // Data sent to standard output follow the text written before them.
  if (file.standard) Check(PassOnStandardOutput(), site);
  size_t put = 0;
  Check(primitives::WriteAt(handle, buffer, static_cast<size_t>(count), file.position, put), site);
  if (file.position >= 0) file.position += static_cast<int64_t>(put);
  if (put < static_cast<size_t>(count)) RaiseInOut(ErrorCode::ShortWrite, site);
}

void SeekTo(TCheckedFile& file, int32_t position, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  if (position < 0) RaiseInOut(ErrorCode::NegativeSeek, site);
  // A disk file's position is kept here, so that a seek costs no call and
  // each transfer is one positioned call.
  const bool kept = file.position >= 0;
  Check(primitives::Seek(handle, position, kept), site);
  if (kept) file.position = position;
}

void CopyExact(TCheckedFile& from, TCheckedFile& to, uint8_t* buffer, int32_t count,
               const Site& site) {
  opening::HandleOf(from, site);
  opening::HandleOf(to, site);
  // Inside the system when the source holds the whole block; otherwise
  // through the buffer, where a short source fails as ReadExact fails, with
  // nothing of the block written.
  if (MayCopyInSystem(from, to, count) && Reaches(from, from.position + count)) {
    count -= static_cast<int32_t>(CopyInSystem(from, to, count, count, site));
    if (count == 0) return;
  }
  ReadExact(from, buffer, count, site);
  WriteExact(to, buffer, count, site);
}

void CopyBlocks(TCheckedFile& from, TCheckedFile& to, uint8_t* buffer, int32_t blockSize,
                int32_t blocks, const Site& site) {
  opening::HandleOf(from, site);
  opening::HandleOf(to, site);
  int32_t done = 0;
  const int64_t wanted = int64_t{blockSize} * blocks;
  if (blocks > 0 && MayCopyInSystem(from, to, blockSize)) {
    // The whole blocks the source holds go in one stretch; a block it holds
    // only in part is left to the buffer, which fails on it with nothing of
    // it written, as block by block.
    Reaches(from, from.position + wanted);
    const int64_t held = std::clamp<int64_t>((from.size - from.position) / blockSize, 0, blocks);
    const int64_t moved = CopyInSystem(from, to, held * blockSize, blockSize, site);
    done = static_cast<int32_t>(moved / blockSize);
    if (const auto partial = static_cast<int32_t>(moved % blockSize); partial != 0) {
      CopyExact(from, to, buffer, blockSize - partial, site);
      ++done;
    }
  }
  for (; done < blocks; ++done) CopyExact(from, to, buffer, blockSize, site);
}

void CloseChecked(TCheckedFile& file, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  file.open = false;
  if (file.standard) return;
  opening::Forget(file);
  Check(primitives::Close(handle), site);
}

}  // namespace gobtools
