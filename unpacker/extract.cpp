#include <memory>

#include "archive_index.h"
#include "gob_format.h"
#include "name_rules.h"
#include "program.h"
#include "system.h"
#include "unpacker.h"

namespace gobtools {

void ExtractArchive() {
  const std::unique_ptr<uint8_t[]> buffer = AllocateBuffer(TransferBlock);
  TCheckedFile archive;
  OpenExisting(archive, ArchiveName);
  const int32_t indexOffset = ReadIndexOffset(archive);
  const int32_t count = ReadEntryCount(archive, indexOffset);
  PutLine({"Number of files in archive: ", count});
  PutLine();
  IndexReader index(indexOffset, count);
  bool skipped = false;
  for (int64_t i = 1; i <= count; ++i) {
    const TIndexEntry entry = index.Entry(archive, i);
    SeekTo(archive, entry.offset);
    const std::string name = NameOf(entry);
    // The name is resolved once, before the line; nothing is emptied or
    // replaced until the line is out. A name that ends in a separator goes
    // on to the opening, which refuses it as the system does.
    const StoredName verdict = JudgeStoredName(name);
    TPreparedFile prepared;
    if (verdict == StoredName::LeadsOutside || verdict == StoredName::Itself ||
        !PrepareEntryFile(prepared, name, "\\")) {
      // Nothing is written outside the current folder, by its name or through a link.
      PutLine({"Skipping ", name, ": it leads outside the current folder"});
      skipped = true;
      continue;
    }
    try {
      PutLine({"Splitting into ", name, " - ", entry.size, " bytes"});
    } catch (const EInOutError&) {
      AbandonPrepared(prepared);  // a file made for a line never shown is removed
      throw;
    }
    TCheckedFile output;
    CreatePrepared(output, prepared);
    CopyData(archive, output, entry.size, buffer.get());
    CloseChecked(output);
  }
  CloseChecked(archive);
  if (skipped) ExitWith(1);
}

}  // namespace gobtools
