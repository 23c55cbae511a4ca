#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"
#include "frame/knxnetip/OctetString.h"

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The shape of a secure body that carries a 16-octet message authentication code: Derived
/// declares its field MessageAuthenticationCode; the code is read as a copy and written from an
/// octet vector by the rules of OctetString.
template <class Derived>
class AuthenticatedBody : public FrameView<Derived>
{
public:
    using FrameView<Derived>::FrameView;

    std::vector<std::uint8_t> getMessageAuthenticationCode() const
    {
        return OctetString::read(*this, Derived::MessageAuthenticationCode);
    }
    void setMessageAuthenticationCode(const std::vector<std::uint8_t>& code)
    {
        OctetString::write(*this, Derived::MessageAuthenticationCode, code);
    }
};

} // namespace tarvo::frame::knxnetip
