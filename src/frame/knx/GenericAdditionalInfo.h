#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameDescriptor.h"

#include <cstdint>

namespace tarvo::frame::knx {

/// One block of the additional information of a cEMI message: type id, info length and the
/// info octets (power-line and RF medium information, busmonitor status, timestamps, time delay).
/// It checks no size when made over octets; isValid and the checked accessors do.
class GenericAdditionalInfo final : public AbstractProtocolFrame
{
public:
    static constexpr FieldDescriptor Type = u8("type", 0);
    static constexpr FieldDescriptor Length = u8("length", 1);
    /// The info octets: as many from octet 2 on as the length octet says.
    static constexpr std::size_t InfoOctet = 2;
    static constexpr std::size_t MaxInfoLength = 255;
    /// The system-broadcast flag of a block that comes without a carrying frame.
    static constexpr std::uint8_t UnknownBroadcast = 255;

    /// Type 0, length 0, with room for 256 octets.
    GenericAdditionalInfo();
    GenericAdditionalInfo(std::uint8_t* data, std::size_t size, Mode mode);
    GenericAdditionalInfo(const GenericAdditionalInfo& other) = default;
    GenericAdditionalInfo& operator=(const GenericAdditionalInfo& other) = default;
    ~GenericAdditionalInfo() override;

    std::uint8_t getType() const;
    void setType(std::uint8_t type);
    std::uint8_t getLength() const;
    void setLength(std::uint8_t length);

    /// Writes the info's size into the length octet and the info from octet 2 on; the block grows
    /// when it is shorter and never shrinks. Poco::RangeException, with nothing written, for more
    /// than 255 octets.
    void setInfo(const Buffer& info);
    /// The info octets as the length octet counts them: an owning copy, or a view of the block.
    /// OutOfBoundsException when the block holds fewer than length + 2 octets.
    Buffer getInfo(bool copy) const;

    /// At least 2 octets, and at least length + 2.
    bool isValid() const override;

    /// The block's keys; systemBroadcast is the flag of the carrying frame (0 system broadcast,
    /// 1 broadcast, any other value unknown) and names the address of an RF block. A block that
    /// ends before its info leaves with OutOfBoundsException after the keys written so far.
    void toPropertyCollection(utility::PropertyCollection& collection, std::uint8_t systemBroadcast) const;
    void toPropertyCollection(utility::PropertyCollection& collection) const override;
};

} // namespace tarvo::frame::knx
