#include "gob.h"
#include "system.h"

int main(int argc, char** argv) {
  // As with tar, `gob list A.GOB | head` ends quietly when head has read enough.
  bundra::StartLayer(argc, argv, bundra::ClosedPipe::Interrupts);
  return bundra::RunGob();
}
