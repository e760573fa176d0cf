/*
 * Hands the command line to StartLayer, then returns RunUnpacker's exit code.
 */
#include "system.h"
#include "unpacker.h"

int main(int argc, char** argv) {
  gobtools::StartLayer(argc, argv);
  return gobtools::RunUnpacker();
}
