// Pipes on the web: a browser's volume has neither pipes nor FIFOs, nor a
// file with no name to hold a stream in.
#include "error_codes.h"
#include "web.h"

namespace gobtools::platform {

// Nothing in the volume is a pipe: the name is refused as any file that is
// not one.
int32_t OpenPipe(RootState&, const std::string&, OpenedFile&) {
  return ErrorCode::AccessDenied;
}

// A stream given as the archive whose index must be read at will cannot be
// held; one in bundra's layout is still extracted as it comes.
int32_t OpenSpool(OpenedFile&) {
  return ErrorCode::AccessDenied;
}

}  // namespace gobtools::platform
