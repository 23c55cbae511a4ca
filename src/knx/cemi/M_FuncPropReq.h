#pragma once

#include "knx/GreedyFormatter.h"
#include "knx/cemi/M_FuncProp.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {
namespace cemi {

/// M_FuncPropCommand.req and M_FuncPropStateRead.req: the head and the command data. The data
/// has its own formatter, which takes every remaining byte on a read; use these setData and
/// getData rather than the base's payload.
class M_FuncPropReq : public M_FuncProp
{
public:
    M_FuncPropReq();
    ~M_FuncPropReq() override;

    void setData(const std::vector<std::uint8_t>& data) { data_.setBuffer(data); }
    const std::vector<std::uint8_t>& getData() const { return data_.getBuffer(); }
    std::vector<std::uint8_t>& getData() { return data_.getBuffer(); }

private:
    GreedyFormatter data_;
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
