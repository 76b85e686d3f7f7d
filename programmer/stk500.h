// The STK500 version 1 commands that optiboot and ATmegaBOOT both answer.
// Every command ends with kCrcEop; every answer is kInSync, its data, kOk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brindel::programmer::stk500 {

inline constexpr std::uint8_t kGetSync = 0x30;
inline constexpr std::uint8_t kLeaveProgMode = 0x51;
inline constexpr std::uint8_t kLoadAddress = 0x55;
inline constexpr std::uint8_t kProgramPage = 0x64;
inline constexpr std::uint8_t kReadPage = 0x74;
inline constexpr std::uint8_t kReadSignature = 0x75;
inline constexpr std::uint8_t kCrcEop = 0x20;
inline constexpr std::uint8_t kInSync = 0x14;
inline constexpr std::uint8_t kOk = 0x10;
inline constexpr std::uint8_t kFlashMemory = 'F';

// The ATmega328P's flash page.
inline constexpr std::size_t kPageBytes = 128;

inline std::vector<std::uint8_t> Sync() { return {kGetSync, kCrcEop}; }
inline std::vector<std::uint8_t> ReadSignature() { return {kReadSignature, kCrcEop}; }
inline std::vector<std::uint8_t> LeaveProgMode() { return {kLeaveProgMode, kCrcEop}; }

// The bootloaders take flash addresses in words, low byte first.
inline std::vector<std::uint8_t> LoadAddress(std::size_t byteAddress) {
  const std::size_t word = byteAddress / 2;
  return {kLoadAddress, static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8 & 0xFF), kCrcEop};
}

// Sizes go high byte first.
inline std::vector<std::uint8_t> ProgramPage(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> command{kProgramPage, static_cast<std::uint8_t>(data.size() >> 8 & 0xFF),
                                    static_cast<std::uint8_t>(data.size() & 0xFF), kFlashMemory};
  command.insert(command.end(), data.begin(), data.end());
  command.push_back(kCrcEop);
  return command;
}

inline std::vector<std::uint8_t> ReadPage(std::size_t length) {
  return {kReadPage, static_cast<std::uint8_t>(length >> 8 & 0xFF), static_cast<std::uint8_t>(length & 0xFF),
          kFlashMemory, kCrcEop};
}

}  // namespace brindel::programmer::stk500
