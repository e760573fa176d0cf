#include "gob.h"
#include "system.h"

int main(int argc, char** argv) {
  bundra::StartLayer(argc, argv);
  return bundra::RunGob();
}
