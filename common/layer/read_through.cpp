#include "read_through.h"

#include "primitives.h"

namespace gobtools {

int32_t ReadUpTo(TCheckedFile& file, void* buffer, int32_t count, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  auto* into = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (total < count) {
    size_t got = 0;
    Check(primitives::ReadAt(handle, into + total, static_cast<size_t>(count - total),
                             file.position, got),
          site);
    if (got == 0) break;  // the end
    if (file.position >= 0) file.position += static_cast<int64_t>(got);
    total += static_cast<int32_t>(got);
  }
  return total;
}

}  // namespace gobtools
