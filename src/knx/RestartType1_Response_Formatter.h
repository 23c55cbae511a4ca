#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Response to a restart of type 1: error code and the process time in seconds.
class RestartType1_Response_Formatter : public Formatter
{
public:
    RestartType1_Response_Formatter();
    ~RestartType1_Response_Formatter() override;

    void setErrorCode(std::uint8_t code) { errorCode_.set(code); }
    std::uint8_t getErrorCode() const { return errorCode_.get(); }
    void setProcessTime(std::uint16_t time) { processTime_.set(time); }
    std::uint16_t getProcessTime() const { return processTime_.get(); }

private:
    ByteFormatter errorCode_;
    WordFormatter processTime_;
};

} // namespace knx
} // namespace tarvo
