#pragma once

#include "knx/Hpai.h"
#include "knx/KnxNetIpBody.h"

namespace tarvo {
namespace knx {

/// Connect request (0x0205): control and data endpoints; the CRI follows (ConnectRequestBodyWith).
class ConnectRequestBody : public KnxNetIpBody
{
public:
    static constexpr std::uint16_t ServiceType = 0x0205;

    ConnectRequestBody();
    ~ConnectRequestBody() override;

    Hpai& getControlEndpointHpai() { return controlEndpoint_; }
    const Hpai& getControlEndpointHpai() const { return controlEndpoint_; }
    Hpai& getDataEndpointHpai() { return dataEndpoint_; }
    const Hpai& getDataEndpointHpai() const { return dataEndpoint_; }

private:
    Hpai controlEndpoint_;
    Hpai dataEndpoint_;
};

/// A connect request body with the CRI of one connection kind appended.
template <class Cri>
class ConnectRequestBodyWith : public ConnectRequestBody
{
public:
    ConnectRequestBodyWith() { addFormatter(&cri_); }

    Cri& getCri() { return cri_; }
    const Cri& getCri() const { return cri_; }

private:
    Cri cri_;
};

} // namespace knx
} // namespace tarvo
