// What a reader of an archive that comes as a stream needs of the host: a
// pipe or FIFO named as the archive, opened for reading, and a file with no
// name to hold what the stream gave while it is read at will.
#pragma once

#include <string>

#include "platform.h"

namespace gobtools::platform {

// The name, opened for reading when it leads to a pipe or FIFO, judged on
// the opened descriptor; AccessDenied for anything else. The stream is read
// at its current position (not positioned).
int32_t OpenPipe(const std::string& root, const std::string& name, OpenedFile& file);
// A new file with no name, for reading and writing, in the system's folder
// for temporary files; gone when closed, however the run ends.
int32_t OpenSpool(OpenedFile& file);

}  // namespace gobtools::platform
