/*
 * Reading through checked files of unknown length, and the opening of pipes and of the spool, each
 * handed to a root that holds it until it is closed.
 */
#include "read_through.h"

#include "error_codes.h"
#include "primitives.h"

namespace gobtools {

int32_t ReadUpTo(TCheckedFile& file, void* buffer, int32_t count, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  auto* into = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (total < count) {
    size_t got = 0;
    // Each read starts at file.position; a negative position is passed as it is and never
    // advanced.
    const int32_t code = primitives::ReadAt(handle, into + total,
                                            static_cast<size_t>(count - total), file.position, got);
    // A Win32 pipe ends with its writer gone, not with a read of nothing.
    if (code == ErrorCode::PipeEnded) break;
    Check(code, site);
    if (got == 0) break;  // the end
    if (file.position >= 0) file.position += static_cast<int64_t>(got);
    total += static_cast<int32_t>(got);
  }
  return total;
}

bool OpenPipe(Root& root, TCheckedFile& file, std::string_view name, const Site& site) {
  const std::string used = opening::Begin(file, name);
  platform::OpenedFile opened;
  const int32_t code = primitives::OpenPipe(root.State(), used, opened);
  // An AccessDenied opening gives false before the root takes anything over.
  if (code == ErrorCode::AccessDenied) return false;
  Check(code, site);
  opening::TakeOver(root, file, opened);
  return true;
}

void OpenSpool(Root& holder, TCheckedFile& file, const Site& site) {
  // The spool has no name, so its opening begins with an empty one.
  opening::Begin(file, "");
  platform::OpenedFile opened;
  Check(primitives::OpenSpool(opened), site);
  opening::TakeOver(holder, file, opened);
}

}  // namespace gobtools
