/*
 * Turns error codes into messages, failure sites into stable addresses, and a caught failure into
 * the report that ends a run. RaiseInOut stamps each EInOutError with its code's message, the host
 * error found at that moment, and an address hashed from the call site; FormatFailureReport later
 * joins the kind, module name, hex address and message.
 */
#include "failure.h"

#include <array>

#include "console.h"
#include "primitives.h"

namespace gobtools {

Exception::Exception(std::string message, uint32_t address)
    : message_(std::move(message)), address_(address) {}

EInOutError::EInOutError(int32_t code, uint32_t address, int hostError)
    : Exception(MessageFor(code), address), code_(code), hostError_(hostError) {}

EOutOfMemory::EOutOfMemory(uint32_t address) : Exception("Out of memory", address) {}

namespace {

struct MessageRow {
  int32_t code;
  const char* message;
};

// Searched front to back; a code not listed, such as 32, becomes "I/O error 32".
constexpr std::array<MessageRow, 7> MessageTable = {{
    {2, "File not found"},
    {3, "Invalid filename"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {100, "Read beyond end of file"},
    {101, "Disk full"},
    {106, "Invalid numeric input"},
}};

// With CodeBase, addresses run from 0x00401000 up to 0x004FFFFF, always eight hex digits.
constexpr uint32_t CodeSpan = 0x000FF000;

}  // namespace

bool ReaderHasGone(int32_t code) {
  return code == ErrorCode::BrokenPipe || code == ErrorCode::PipeEnded ||
         code == ErrorCode::PipeNotConnected;
}

std::string MessageFor(int32_t code) {
  for (const MessageRow& row : MessageTable) {
    if (row.code == code) return row.message;
  }
  return "I/O error " + FormatInteger(code);
}

std::string HostMessage(int32_t code, int hostError) {
  // A host error of 0 means none was captured, so the code's own message stands in.
  return hostError != 0 ? primitives::HostErrorText(hostError) : MessageFor(code);
}

std::string HostMessage(const EInOutError& failure) {
  return HostMessage(failure.Code(), failure.HostError());
}

std::string HostMessageFor(int32_t code) {
  return HostMessage(code, HostErrorOf(code));
}

int HostErrorOf(int32_t code) {
  return primitives::HostErrorFor(code);
}

uint32_t AddressOf(const Site& site) {
  // A stable hash of the calling file's base name and line, so the address
  // tells failure sites apart and stays the same from run to run.
  std::string_view file = site.file_name();
  // Only the base name counts: "src/io/a.cpp" and "a.cpp" hash alike, with either separator.
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // Each byte is XORed in, then the value multiplied, wrapping modulo 2^32; the text hashed looks
  // like "a.cpp:42".
  uint32_t hash = 2166136261u;
  const auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  };
  mix(file);
  mix(":");
  mix(FormatInteger(static_cast<int32_t>(site.line())));
  return CodeBase + hash % CodeSpan;
}

void RaiseInOut(int32_t code, const Site& site) {
  // The host error behind the code is fetched as the failure is raised and then travels with it.
  RaiseInOut(code, primitives::HostErrorFor(code), site);
}

void RaiseInOut(int32_t code, int hostError, const Site& site) {
  throw EInOutError(code, AddressOf(site), hostError);
}

std::array<char, 9> HexAddress(uint32_t address) {
  std::array<char, 9> digits{};
  constexpr char HexDigits[] = "0123456789ABCDEF";
  // Most significant nibble first: 0x00401A2B gives "00401A2B", and digits[8] stays the zero from
  // value-initialization.
  for (int i = 0; i < 8; ++i) digits[i] = HexDigits[(address >> (28 - 4 * i)) & 0xF];
  return digits;
}

std::string ModuleName() {
  std::string path = primitives::ModulePath();
  const size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) path.erase(0, separator + 1);
  // "tools/gob.exe" becomes "gob.exe"; a longer name keeps only its first 63 characters.
  if (path.size() > MaxModuleName) path.resize(MaxModuleName);
  return path;
}

std::string FormatFailureReport(const Exception& failure, std::string_view moduleName) {
  const std::array<char, 9> address = HexAddress(failure.Address());
  const std::string& message = failure.Message();
  // An empty message, or one already ending in a full stop, gets no dot: "Exception EInOutError in
  // module gob.exe at 00401A2B.\nFile not found."
  const bool addDot = !message.empty() && message.back() != '.';
  return std::string("Exception ") + failure.KindName() + " in module " + std::string(moduleName) +
         " at " + address.data() + ".\n" + message + (addDot ? "." : "");
}

}  // namespace gobtools
