#pragma once

#include "knx/ByteFormatter.h"
#include "knx/ExtendedControlField.h"
#include "knx/LinkLayerFrame.h"
#include "knx/SealedFormatter.h"
#include "knx/cemi/AdditionalInfo.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {
namespace cemi {

/// The cEMI link-layer data telegram (L_Data.req/.con/.ind):
/// code, additional information, control field 1, control field 2, source, destination,
/// NPDU length, TPCI, APCI (data frames), payload (appended by a telegram template).
///
/// Every write recomputes the NPDU length; a telegram whose NPDU exceeds 15 octets goes out
/// as an extended frame. The mark is not taken back for a later, shorter telegram: a frame
/// once extended stays extended until the caller sets the frame type flag back (or calls
/// setDefaults()).
class Frame : public LinkLayerFrame<ExtendedControlField>
{
public:
    static constexpr std::uint8_t MaxStandardNpduLength = 15;
    static constexpr std::uint8_t MaxNpduLength = 255;

    /// Transport-layer services, as getTransportType() reports them.
    enum TransportType : unsigned
    {
        T_Data_Broadcast = 1,
        T_Data_Group = 2,
        T_Data_Individual = 3,
        T_Data_Connected = 4,
        T_Connect = 5,
        T_Disconnect = 6,
        T_ACK = 7,
        T_NACK = 8
    };

    Frame();
    ~Frame() override;

    /// Addresses and TPCI/APCI 0, additional information empty, control fields 0xBC and 0x60.
    void setDefaults() override;

    void setAdditionalInfoBuffer(const std::vector<std::uint8_t>& bytes) { additionalInfo_.setData(bytes); }
    const std::vector<std::uint8_t>& getAdditionalInfoBuffer() const { return additionalInfo_.getData(); }
    void setAdditionalInfoLength(std::uint8_t length) { additionalInfo_.setLength(length); }
    std::uint8_t getAdditionalInfoLength() const { return additionalInfo_.getLength(); }

    void setControl1(std::uint8_t octet) { controlField().set(octet); }
    std::uint8_t getControl1() const { return controlField().get(); }
    void setControl2(std::uint8_t octet) { addressOctet().set(octet); }
    std::uint8_t getControl2() const { return addressOctet().get(); }

    void setFrameTypeFlag(std::uint8_t flag) { controlField().setFrameTypeFlag(flag); }
    std::uint8_t getFrameTypeFlag() const { return controlField().getFrameTypeFlag(); }
    bool isStandardFrame() const { return controlField().isStandardFrame(); }
    bool isExtendedFrame() const { return controlField().isExtendedFrame(); }
    void setSystemBroadcastFlag(std::uint8_t flag) { controlField().setSystemBroadcastFlag(flag); }
    std::uint8_t getSystemBroadcastFlag() const { return controlField().getSystemBroadcastFlag(); }
    bool isSystemBroadcast() const { return controlField().isSystemBroadcast(); }
    bool isBroadcast() const { return controlField().isBroadcast(); }
    void setExtendedFrameFormat(std::uint8_t format) { addressOctet().setExtendedFrameFormat(format); }
    std::uint8_t getExtendedFrameFormat() const { return addressOctet().getExtendedFrameFormat(); }

    /// One of TransportType.
    unsigned getTransportType() const;

protected:
    /// While the children begin with the ones the constructors appended, those are read
    /// bound to their classes and the rest (the payload) as any composite reads them.
    std::uint64_t readImpl(const Buffer& buffer) override;
    /// NPDU length from the payload. An NPDU of more than 15 octets marks the frame extended
    /// (frame-type flag 0); a shorter one leaves the flag as the caller set it, so an extended
    /// frame may carry a short NPDU. Fails with Poco::InvalidArgumentException when the NPDU is
    /// longer than 255 octets.
    void prepareWrite() override;

    void addLinkLayerFormattersImpl() override;
    void setNpduLengthImpl(std::uint8_t length) final { npduLength_.set(length); }
    std::uint8_t getNpduLengthImpl() const final { return npduLength_.get(); }

private:
    SealedFormatter<AdditionalInfo> additionalInfo_;
    SealedFormatter<ByteFormatter> npduLength_;
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
