#pragma once

#include "knx/Formatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// The base of every KNXnet/IP body: the service type it stands for (not on the wire) and
/// whether its frame demands that the header names that service type.
class KnxNetIpBody : public Formatter
{
public:
    explicit KnxNetIpBody(std::uint16_t serviceTypeId) : KnxNetIpBody(serviceTypeId, true) {}
    KnxNetIpBody(std::uint16_t serviceTypeId, bool validate) : serviceTypeId_(serviceTypeId), validate_(validate) {}
    ~KnxNetIpBody() override;

    void setServiceTypeId(std::uint16_t id) { serviceTypeId_ = id; }
    std::uint16_t getServiceTypeId() const { return serviceTypeId_; }
    void setShouldServiceTypeValidate(bool validate) { validate_ = validate; }
    bool shouldServiceTypeValidate() const { return validate_; }

private:
    std::uint16_t serviceTypeId_;
    bool validate_;
};

/// A body class B (constructed from a service type) bound to one service type: the named
/// bodies of the message catalogue are one-line aliases of it.
template <class B, std::uint16_t ServiceTypeId>
class ServiceBody : public B
{
public:
    static constexpr std::uint16_t ServiceType = ServiceTypeId;

    ServiceBody() : B(ServiceTypeId) {}
};

} // namespace knx
} // namespace tarvo
