#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ByteFormatter.h"
#include "knx/WordFormatter.h"

namespace tarvo {
namespace knx {
namespace emi2 {

/// A local transport-layer control message of an EMI2 interface (T_Connect, T_Disconnect):
/// code, control octet, source and destination, all zero (the transport layer is the
/// interface's own).
class GenericTControlFrame : public BaseTelegramFormatter
{
public:
    GenericTControlFrame();
    ~GenericTControlFrame() override;

private:
    ByteFormatter control_;
    WordFormatter src_;
    WordFormatter dest_;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
