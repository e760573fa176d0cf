// The error codes every primitive answers with and the layer raises: the
// Win32 numbers, whatever the host, so that both halves speak alike.
#pragma once

#include <cstdint>

namespace gobtools {

namespace ErrorCode {
constexpr int32_t FileNotFound = 2;
constexpr int32_t PathNotFound = 3;
constexpr int32_t TooManyOpenFiles = 4;
constexpr int32_t AccessDenied = 5;
constexpr int32_t InvalidHandle = 6;
constexpr int32_t NotEnoughMemory = 8;
constexpr int32_t NoMoreFiles = 18;
constexpr int32_t GeneralFailure = 31;
constexpr int32_t SharingViolation = 32;
constexpr int32_t FileExists = 80;
constexpr int32_t ReadPastEnd = 100;
constexpr int32_t ShortWrite = 101;
constexpr int32_t FileNotOpen = 103;
constexpr int32_t OutputUnusable = 105;
constexpr int32_t DiskFull = 112;
constexpr int32_t InvalidName = 123;
constexpr int32_t NegativeSeek = 131;
constexpr int32_t AlreadyExists = 183;
constexpr int32_t FileNameTooLong = 206;
constexpr int32_t PipeEnded = 109;
constexpr int32_t BrokenPipe = 232;
constexpr int32_t PipeNotConnected = 233;
constexpr int32_t IoDevice = 1117;
constexpr int32_t LinkLoop = 1921;
}  // namespace ErrorCode

}  // namespace gobtools
