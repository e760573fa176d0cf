/*
 * Bundra's entry point: hands argv to the layer, then returns the packer's exit code.
 */
#include "packer.h"
#include "system.h"

int main(int argc, char** argv) {
  // Must come first: the packer's Argument and ArgumentCount read what this stores.
  gobtools::StartLayer(argc, argv);
  return gobtools::RunPacker();
}
