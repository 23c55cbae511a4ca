#pragma once

#include <array>
#include <cstdint>

namespace tarvo::moduleconfig {

/// The function property of the KNX security object through which a module takes its FDSK
/// and its FDSK lock: a command 0x00, Write (with the 16 FDSK octets) or 0x00, Lock (with the
/// 16 lock octets), and a state read 0x00, Lock, answered with 3 octets of which the last is
/// non-zero when the FDSK is locked. A module supports KNX Secure when the description of
/// SecurityCheckProperty (index 0) of the object can be read.
class FdskFunction
{
public:
    FdskFunction() = delete;

    static constexpr std::uint16_t SecurityObjectType = 17;
    static constexpr std::uint16_t SecurityObjectInstance = 1;
    static constexpr std::uint16_t PropertyId = 201;
    static constexpr std::uint16_t SecurityCheckProperty = 1;

    static constexpr std::uint8_t Write = 0x02;
    static constexpr std::uint8_t Lock = 0x01;
    /// The command octets before the key.
    static constexpr std::size_t HeadLength = 2;
    static constexpr std::size_t KeyLength = 16;
    /// The room for a command's answer and the length of the lock state's answer.
    static constexpr std::uint32_t CommandAnswerLength = 2;
    static constexpr std::uint32_t LockAnswerLength = 3;
    static constexpr std::size_t LockedOctet = 2;
};

} // namespace tarvo::moduleconfig
