// A build without libfuse 3's headers: gob has no mount.
#include "mount_service.h"

namespace gobtools {

bool MountBuilt() {
  return false;
}

std::string ServeMount(const MountRequest&, const MountTree&) {
  return "this build has no FUSE: gob mount is not available";
}

std::string Unmount(const std::string&) {
  return "this build has no FUSE: gob umount is not available";
}

}  // namespace gobtools
