#pragma once

#include "knx/ByteFormatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/cemi/M_FuncProp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {
namespace knx {
namespace cemi {

/// M_FuncPropCommand.con (also the state-read confirmation): the head, a return code and the
/// result data. As with the request, the data has its own formatter.
class M_FuncProp_Con : public M_FuncProp
{
public:
    M_FuncProp_Con();
    ~M_FuncProp_Con() override;

    void setReturnCode(std::uint8_t code) { returnCode_.set(code); }
    std::uint8_t getReturnCode() const { return returnCode_.get(); }
    void setData(const std::vector<std::uint8_t>& data) { data_.setBuffer(data); }
    const std::vector<std::uint8_t>& getData() const { return data_.getBuffer(); }
    std::vector<std::uint8_t>& getData() { return data_.getBuffer(); }
    /// The text of the return code.
    std::string getErrorString() const;

private:
    ByteFormatter returnCode_;
    GreedyFormatter data_;
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
