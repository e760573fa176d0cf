#include "system.h"
#include "unpacker.h"

int main(int argc, char** argv) {
  bundra::StartLayer(argc, argv);
  return bundra::RunUnpacker();
}
