#include "layout_writer.h"

#include <cstring>

#include "layout.h"
#include "program.h"

namespace gobtools {

namespace {

// The archive's bytes gather in the transfer buffer and leave it in full
// blocks: the header, the index and the small entries take one write per
// block instead of one or three each. The archive is a temporary file until
// its last byte is written, so how its bytes are batched shows nowhere.
struct Gathering {
  TCheckedFile& output;
  uint8_t* buffer;
  int32_t fill = 0;
};

void PassOn(Gathering& out) {
  if (out.fill > 0) WriteExact(out.output, out.buffer, out.fill);
  out.fill = 0;
}

// The place for the next count bytes (at most TransferBlock) in the buffer.
uint8_t* Reserve(Gathering& out, int32_t count) {
  if (out.fill + count > TransferBlock) PassOn(out);
  uint8_t* place = out.buffer + out.fill;
  out.fill += count;
  return place;
}

void Append(Gathering& out, const void* bytes, int32_t count) {
  std::memcpy(Reserve(out, count), bytes, static_cast<size_t>(count));
}

void WriteIndex(const LayoutPlan& plan, Gathering& out) {
  WriteLayoutIndex(
      plan.Count(), [&plan](int32_t i) { return plan.IndexEntry(i); },
      [&out](const void* bytes, int32_t count) { Append(out, bytes, count); });
}

// Size bytes from the position of from: a small entry gathers with the
// bytes before it, a larger one is copied in blocks, the system may copy it.
void CopyEntryData(LayoutPlan& plan, TCheckedFile& from, int32_t size, Gathering& out) {
  if (size < TransferBlock) {
    if (size > 0) ReadExact(from, Reserve(out, size), size);
    plan.Gathered(size);
    return;
  }
  PassOn(out);
  plan.CopyLarge(from, out.output, size, out.buffer);
}

void CopyFromFile(LayoutPlan& plan, Root& files, int32_t i, const LayoutEntry& entry,
                  Gathering& out) {
  plan.Opening(i);
  TCheckedFile source;
  try {
    OpenExisting(files, source, entry.file);
    plan.Opened(i, source);
    CopyEntryData(plan, source, entry.size, out);
    CloseChecked(source);
  } catch (const EInOutError& failure) {
    plan.FileFailed(i, failure);
    throw;
  }
}

void WriteData(LayoutPlan& plan, Root& files, TCheckedFile* archive, Gathering& out) {
  for (int32_t i = 0; i < plan.Count(); ++i) {
    const LayoutEntry entry = plan.Entry(i);
    if (entry.inArchive) {
      SeekTo(*archive, entry.offset);
      CopyEntryData(plan, *archive, entry.size, out);
    } else {
      CopyFromFile(plan, files, i, entry, out);
    }
  }
  PassOn(out);
}

}  // namespace

TIndexEntry LayoutPlan::IndexEntry(int32_t i) const {
  const LayoutEntry entry = Entry(i);
  TIndexEntry stored;
  SetName(stored, entry.name);
  stored.size = entry.size;
  return stored;
}

void LayoutPlan::CopyLarge(TCheckedFile& from, TCheckedFile& to, int32_t size, uint8_t* buffer) {
  CopyData(from, to, size, buffer);
}

void WriteLayout(LayoutPlan& plan, Root& files, TCheckedFile& output, TCheckedFile* archive,
                 uint8_t* buffer) {
  Gathering out{output, buffer};
  WriteIndex(plan, out);
  WriteData(plan, files, archive, out);
}

}  // namespace gobtools
