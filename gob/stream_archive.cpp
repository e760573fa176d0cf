// An archive that comes as a stream: standard input ("-"), or a pipe or
// FIFO named as the archive (`gob list <(...)`). Its index may lie anywhere,
// so what it gives is held in a file with no name, never in memory, and read
// from there as any archive is.
#include <memory>

#include "gob.h"
#include "read_through.h"
#include "system.h"

namespace gobtools {

namespace {

// Holds all that the stream gives in a new spool, read from its start.
void Spool(TCheckedFile& stream, TCheckedFile& spool) {
  OpenSpool(RunRoot(), spool);
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  int64_t total = 0;
  for (int32_t got = TransferBlock; got == TransferBlock;) {
    got = ReadUpTo(stream, buffer.get(), TransferBlock);
    total += got;
    // No archive is larger: its offsets are signed 32-bit fields.
    if (total > MaxArchiveSize) {
      Diagnose("more than 2147483647 bytes: no GOB archive is so large");
      EndRun(ExitUnusable);
    }
    if (got > 0) WriteExact(spool, buffer.get(), got);
  }
  CloseChecked(stream);
  spool.size = total;
  SeekTo(spool, 0);
}

}  // namespace

bool IsStandardStream(const std::string& archive) {
  return archive == "-";
}

void OpenArchiveToRead(TCheckedFile& archive, const std::string& name) {
  TCheckedFile stream;
  if (IsStandardStream(name)) {
    OpenExisting(stream, "");  // standard input
    return Spool(stream, archive);
  }
  try {
    OpenExisting(archive, name);
  } catch (const EInOutError& failure) {
    // Not a regular file: read as a stream when it is a pipe or FIFO.
    if (failure.Code() != ErrorCode::AccessDenied || !OpenPipe(RunRoot(), stream, name)) throw;
    Spool(stream, archive);
  }
}

}  // namespace gobtools
