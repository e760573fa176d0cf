// Reading a file whose size is not known before its end: standard input, a
// pipe, a FIFO, as well as a disk file; and a spool to hold what it gave.
#pragma once

#include <cstdint>

#include "checked_file.h"

namespace gobtools {

// Reads up to count bytes from the file's position: as many as it gives
// before its end, a pipe's short reads gathered. Gives the count read,
// fewer than count only at the end; a failure to read raises EInOutError.
int32_t ReadUpTo(TCheckedFile& file, void* buffer, int32_t count,
                 const Site& site = Site::current());

// Opens the name beneath the root for reading when it leads to a pipe or
// FIFO, judged on the opened file; false, with nothing opened, when it
// leads to anything else. Other failures raise EInOutError.
bool OpenPipe(Root& root, TCheckedFile& file, std::string_view name,
              const Site& site = Site::current());
// Opens a new file with no name for reading and writing, in the system's
// folder for temporary files: gone once closed, however the run ends; the
// root given holds it, and closes it at its end.
void OpenSpool(Root& holder, TCheckedFile& file, const Site& site = Site::current());

}  // namespace gobtools
