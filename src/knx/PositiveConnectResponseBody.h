#pragma once

#include "knx/ChannelStatusBody.h"
#include "knx/GreedyFormatter.h"
#include "knx/Hpai.h"

#include <vector>

namespace tarvo {
namespace knx {

/// Positive connect response (0x0206): channel id, status and the server's data endpoint;
/// the CRD follows.
class PositiveConnectResponseBody : public ChannelStatusBody
{
public:
    static constexpr std::uint16_t ServiceType = 0x0206;

    PositiveConnectResponseBody();
    ~PositiveConnectResponseBody() override;

    Hpai& getHpai() { return hpai_; }
    const Hpai& getHpai() const { return hpai_; }

private:
    Hpai hpai_;
};

/// A positive connect response with the CRD of one connection kind appended.
template <class Crd>
class PositiveConnectResponseBodyWith : public PositiveConnectResponseBody
{
public:
    PositiveConnectResponseBodyWith() { addFormatter(&crd_); }

    Crd& getCrd() { return crd_; }
    const Crd& getCrd() const { return crd_; }

private:
    Crd crd_;
};

/// A positive connect response whose CRD is kept as raw octets.
template <>
class PositiveConnectResponseBodyWith<GreedyFormatter> : public PositiveConnectResponseBody
{
public:
    PositiveConnectResponseBodyWith() { addFormatter(&crd_); }

    std::vector<std::uint8_t>& getCrd() { return crd_.getBuffer(); }
    const std::vector<std::uint8_t>& getCrd() const { return crd_.getBuffer(); }

private:
    GreedyFormatter crd_;
};

} // namespace knx
} // namespace tarvo
