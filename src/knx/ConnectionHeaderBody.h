#pragma once

#include "knx/ConnectionHeader.h"
#include "knx/KnxNetIpBody.h"
#include "knx/SealedFormatter.h"

namespace tarvo {
namespace knx {

/// A body that opens with a connection header (data requests and acknowledges). A service
/// type of 0 makes the body accept a frame header of any service type.
class ConnectionHeaderBody : public KnxNetIpBody
{
public:
    explicit ConnectionHeaderBody(std::uint16_t serviceTypeId);
    ~ConnectionHeaderBody() override;

    ConnectionHeader& getConnectionHeader() { return connectionHeader_; }
    const ConnectionHeader& getConnectionHeader() const { return connectionHeader_; }

protected:
    /// The connection header bound to its class while nothing was put before it.
    std::uint64_t readImpl(const Buffer& buffer) override;
    /// The first child, as its sealed class (see Formatter::readMembers()).
    SealedFormatter<ConnectionHeader>& connectionHeaderField() { return connectionHeader_; }

private:
    SealedFormatter<ConnectionHeader> connectionHeader_;
};

} // namespace knx
} // namespace tarvo
