#pragma once

#include "frame/knxnetip/Hpai.h"

namespace tarvo::frame::knxnetip {

/// The control endpoint HPAI with which a discovery body begins.
template <class Base>
class ControlEndpointAccess : public Base
{
public:
    using Base::Base;

    std::size_t controlEndpointIndex() const { return 0; }
    /// A view of the HPAI at offset 0 (BufferTooSmallException below 8 octets).
    Hpai getControlEndpoint() const { return this->template viewAt<Hpai>(controlEndpointIndex()); }
    void setControlEndpoint(const Hpai& endpoint) { this->setStructure(controlEndpointIndex(), endpoint); }
};

} // namespace tarvo::frame::knxnetip
