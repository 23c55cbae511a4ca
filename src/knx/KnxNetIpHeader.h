#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/SealedFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// The 6-octet KNXnet/IP header: header length, protocol version, service type and the
/// total length of header and body. The accepted protocol versions are not on the wire;
/// only isValid() reads them.
class KnxNetIpHeader : public Formatter
{
public:
    static constexpr std::uint8_t DefaultHeaderLength = 6;
    static constexpr std::uint8_t DefaultProtocolVersion = 0x10;

    KnxNetIpHeader();
    ~KnxNetIpHeader() override;

    /// Header length 6 and a protocol version from the accepted list; the total length is
    /// not compared with anything here.
    bool isValid() const override;
    /// Header length 6, version 0x10, total length 6; the service type stays.
    void setDefaults() override;

    std::uint8_t getHeaderLength() const { return headerLength_.get(); }
    void setProtocolVersion(std::uint8_t version) { protocolVersion_.set(version); }
    std::uint8_t getProtocolVersion() const { return protocolVersion_.get(); }
    void setServiceTypeId(std::uint16_t id) { serviceTypeId_.set(id); }
    std::uint16_t getServiceTypeId() const { return serviceTypeId_.get(); }
    std::uint16_t getTotalLength() const { return totalLength_.get(); }

    /// Total length minus header length; 0 when the total is the smaller.
    std::uint16_t getBodyLength() const;
    /// 0xFFFF minus the header length.
    std::uint16_t getMaxBodyLength() const;
    /// Sets the total length to body plus header length. Throws Poco::RangeException when
    /// the body is longer than getMaxBodyLength().
    void setBodyLength(std::uint16_t body);
    /// The same for a body size of any width: a size that a 16-bit length cannot carry is
    /// refused rather than cut.
    void setBodySize(std::uint64_t body);

    void setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions);
    /// 0x10 and 0x20 until other versions are set.
    const std::vector<std::uint8_t>& getAcceptedProtocolVersions() const;

protected:
    /// Its own four fields bound to their classes while nothing was put before them.
    std::uint64_t readImpl(const Buffer& buffer) override;

private:
    SealedFormatter<ByteFormatter> headerLength_{DefaultHeaderLength};
    SealedFormatter<ByteFormatter> protocolVersion_{DefaultProtocolVersion};
    SealedFormatter<WordFormatter> serviceTypeId_;
    SealedFormatter<WordFormatter> totalLength_{DefaultHeaderLength};
    // Empty and unused until versions are set, so that a header allocates nothing.
    std::vector<std::uint8_t> acceptedVersions_;
    bool ownVersions_ = false;
};

} // namespace knx
} // namespace tarvo
