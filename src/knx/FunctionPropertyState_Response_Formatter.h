#pragma once

#include "knx/DataTailFormatter.h"
#include "knx/DelimitedGreedyFormatter.h"
#include "knx/ObjectPropertyFormatter.h"

namespace tarvo {
namespace knx {

/// Function property state response: object index, property id, an optional return code
/// byte and the data. A response of two bytes has neither return code nor data.
class FunctionPropertyState_Response_Formatter : public DataTailFormatter<ObjectPropertyFormatter>
{
public:
    FunctionPropertyState_Response_Formatter();
    ~FunctionPropertyState_Response_Formatter() override;

    void setReturnCode(std::uint8_t code) { returnCode_.setBuffer({code}); }
    /// The return code, or 0 when the response carries none.
    std::uint8_t getReturnCode() const { return hasReturnCode() ? returnCode_.getBuffer().front() : 0; }
    bool hasReturnCode() const { return returnCode_.getBuffer().size() == 1; }

private:
    DelimitedGreedyFormatter<1> returnCode_;
};

} // namespace knx
} // namespace tarvo
