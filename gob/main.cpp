#include "gob.h"
#include "system.h"

int main(int argc, char** argv) {
  // As with tar, `gob list A.GOB | head` ends quietly when head has read enough.
  gobtools::StartLayer(argc, argv, gobtools::ClosedPipe::Interrupts);
  return gobtools::RunGob();
}
