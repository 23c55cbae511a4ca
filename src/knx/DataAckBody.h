#pragma once

#include "knx/ConnectionHeaderBody.h"

namespace tarvo {
namespace knx {

/// A data acknowledge: the connection header alone.
class DataAckBody : public ConnectionHeaderBody
{
public:
    explicit DataAckBody(std::uint16_t serviceTypeId) : ConnectionHeaderBody(serviceTypeId) {}
    ~DataAckBody() override;
};

} // namespace knx
} // namespace tarvo
