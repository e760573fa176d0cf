// For tests only (linked into the test builds of the layer): plans the n-th
// primitive of chosen kinds to fail. Normal runs never set a plan.
#pragma once

#include <cstdint>

#include "fault_hook.h"

namespace gobtools {

// A plan's kinds joined: Operation::Open | Operation::Write. One kind alone
// is static_cast<uint32_t>(kind).
constexpr uint32_t operator|(Operation a, Operation b) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b);
}
constexpr uint32_t operator|(uint32_t kinds, Operation b) {
  return kinds | static_cast<uint32_t>(b);
}

struct FaultPlan {
  uint32_t operations = 0;  // the Operation bits that are counted
  int64_t failAt = 0;       // the counted operation that fails, from 1; 0 for none
  int32_t code = 0;         // the error code it fails with, or ShortTransfer
  // Called just before that operation, to change the world under the run
  // (a file shrinks, vanishes); with code 0 the operation then goes ahead.
  // It may set the next plan, which counts from the operation after this one.
  void (*action)() = nullptr;
};

// Sets the plan and starts counting from 0.
void SetFaultPlan(const FaultPlan& plan);
void ClearFaultPlan();
// Whether the planned failure happened, and at which kind of operation.
bool FaultHit();
Operation FaultHitAt();
// How many operations of the plan's kinds ran since the plan was set: a plan
// that fails nowhere (failAt 0) counts what a run costs.
int64_t OperationsCounted();
// Resolves names beneath the root by the layer's own walk, as on a kernel
// without openat2 (POSIX only).
void ResolveNamesByWalk(bool walk);

}  // namespace gobtools
