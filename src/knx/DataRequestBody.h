#pragma once

#include "knx/ConnectionHeaderBody.h"
#include "knx/GreedyFormatter.h"
#include "knx/SealedFormatter.h"

#include <vector>

namespace tarvo {
namespace knx {

/// A data request: the connection header, then the carried frame (a cEMI telegram for
/// tunnelling and device configuration) as all remaining octets.
class DataRequestBody : public ConnectionHeaderBody
{
public:
    explicit DataRequestBody(std::uint16_t serviceTypeId);
    ~DataRequestBody() override;

    void setTelegram(const std::vector<std::uint8_t>& telegram) { telegram_.setBuffer(telegram); }
    const std::vector<std::uint8_t>& getTelegram() const { return telegram_.getBuffer(); }
    std::vector<std::uint8_t>& getTelegram() { return telegram_.getBuffer(); }

protected:
    /// The connection header and the telegram bound to their classes while nothing was put
    /// before them.
    std::uint64_t readImpl(const Buffer& buffer) override;

private:
    SealedFormatter<GreedyFormatter> telegram_;
};

} // namespace knx
} // namespace tarvo
