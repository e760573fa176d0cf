/*
 * Keeps a test's fault plan in one file-wide state. InjectedFault counts each operation of the
 * plan's kinds, and at the failAt-th one it records the hit and answers the plan's code. Setting
 * or clearing a plan resets the count and the hit together.
 */
#include "fault_injection.h"

namespace gobtools {

namespace {

struct FaultState {
  FaultPlan plan;
  int64_t counted = 0;
  bool hit = false;
  Operation hitAt = Operation::Open;
};
FaultState state;

}  // namespace

void SetFaultPlan(const FaultPlan& plan) {
  state = FaultState{plan};
}

void ClearFaultPlan() {
  state = FaultState{};
}

bool FaultHit() {
  return state.hit;
}

Operation FaultHitAt() {
  return state.hitAt;
}

int64_t OperationsCounted() {
  return state.counted;
}

int32_t InjectedFault(Operation operation) {
  if ((state.plan.operations & static_cast<uint32_t>(operation)) == 0) return 0;
  // Counting starts at 1, so with failAt 0 nothing fails and the plan only counts.
  if (++state.counted != state.plan.failAt) return 0;
  state.hit = true;
  state.hitAt = operation;
  // Taken before the action runs, since the action may set the next plan and replace state.plan.
  const int32_t code = state.plan.code;
  if (state.plan.action != nullptr) state.plan.action();
  return code;
}

}  // namespace gobtools
