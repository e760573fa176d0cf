// Ends with exit code 0 when this kernel lets a 64-bit process run 32-bit
// code, as Wine's WoW64 mode does for 32-bit Windows programs; a kernel built
// or booted without IA-32 emulation ends it with SIGSEGV. For x86-64 Linux,
// linked without PIE: the jump back names a 32-bit address.
int main() {
  // A far return into the 32-bit code segment (0x23), a far jump back into
  // the 64-bit one (0x33). The stack is left alone below the red zone.
  asm volatile(
      "sub $128, %%rsp\n\t"
      "lea 1f(%%rip), %%rax\n\t"
      "pushq $0x23\n\t"
      "pushq %%rax\n\t"
      "lretq\n\t"
      ".code32\n"
      "1: ljmp $0x33, $2f\n\t"
      ".code64\n"
      "2: add $128, %%rsp\n\t"
      :
      :
      : "rax", "memory");
  return 0;
}
