// Reading a file whose size is not known before its end: standard input, a
// pipe, a FIFO, as well as a disk file.
#pragma once

#include <cstdint>

#include "checked_file.h"

namespace gobtools {

// Reads up to count bytes from the file's position: as many as it gives
// before its end, a pipe's short reads gathered. Gives the count read,
// fewer than count only at the end; a failure to read raises EInOutError.
int32_t ReadUpTo(TCheckedFile& file, void* buffer, int32_t count,
                 const Site& site = Site::current());

}  // namespace gobtools
