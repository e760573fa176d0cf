// The attribute bits of a folder's entries, as a listing gives them: the
// system's own, and two that the layer adds.
#pragma once

#include <cstdint>

namespace gobtools {

constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeId = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;
constexpr uint32_t faAnyFile = 0x3F;
// Beyond the system's bits: entries that are neither a file nor a folder
// (a broken link, a FIFO, a socket, a device), and folders that are reached
// through a link and lead back into a listing still open (a loop).
constexpr uint32_t faNotRegular = 0x00010000;
constexpr uint32_t faLinkLoop = 0x00020000;

}  // namespace gobtools
