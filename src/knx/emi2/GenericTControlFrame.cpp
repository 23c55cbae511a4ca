/*
 * Registers control octet, source and destination in the order in which they follow the message
 * code.
 */
#include "knx/emi2/GenericTControlFrame.h"

namespace tarvo {
namespace knx {
namespace emi2 {

GenericTControlFrame::GenericTControlFrame()
{
    addFormatter(&control_);
    addFormatter(&src_);
    addFormatter(&dest_);
}

GenericTControlFrame::~GenericTControlFrame() = default;

} // namespace emi2
} // namespace knx
} // namespace tarvo
