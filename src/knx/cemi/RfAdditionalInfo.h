#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/SerialNumberFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {
namespace cemi {

class Frame;

/// The KNX RF item of the cEMI additional information: type id 0x02, length 8, RF info,
/// the six-byte address (the sender's serial number, or the domain address in a system
/// broadcast) and the link-layer frame number.
class RfAdditionalInfo : public Formatter
{
public:
    static constexpr std::uint8_t TypeId = 0x02;
    static constexpr std::uint8_t ItemLength = 8;

    RfAdditionalInfo();
    ~RfAdditionalInfo() override;

    /// Type id 0x02 and length 8; the other fields are not looked at.
    bool isValid() const override;
    /// Type id and length; the rest is left alone.
    void setDefaults() override;

    std::uint8_t getTypeId() const { return typeId_.get(); }
    std::uint8_t getLength() const { return length_.get(); }
    void setRfInfo(std::uint8_t info) { rfInfo_.set(info); }
    std::uint8_t getRfInfo() const { return rfInfo_.get(); }
    /// Exactly six bytes, otherwise Poco::RangeException "Expected 6 bytes".
    void setAddress(const std::vector<std::uint8_t>& address);
    std::vector<std::uint8_t> getAddress() const;
    void setRfLfn(std::uint8_t lfn) { lfn_.set(lfn); }
    std::uint8_t getRfLfn() const { return lfn_.get(); }

private:
    ByteFormatter typeId_{TypeId};
    ByteFormatter length_{ItemLength};
    ByteFormatter rfInfo_;
    SerialNumberFormatter address_;
    ByteFormatter lfn_;
};

/// Replaces `address` with the RF domain address of a received system-broadcast telegram
/// (the address of the RF item at the start of its additional information). Leaves `address`
/// unchanged when the telegram is not a system broadcast or carries no valid RF item; never fails.
void extractRfAddress(const Frame& frame, std::vector<std::uint8_t>& address);

} // namespace cemi
} // namespace knx
} // namespace tarvo
