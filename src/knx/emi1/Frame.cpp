/*
 * Fixes the field order of the frame and refuses an overlong NPDU before a write.
 */
#include "knx/emi1/Frame.h"

namespace tarvo {
namespace knx {
namespace emi1 {

Frame::Frame()
{
    // Called here because a virtual call from a base constructor would not yet reach this class's
    // override.
    addLinkLayerFormatters();
}

Frame::~Frame() = default;

void Frame::addLinkLayerFormattersImpl()
{
    addFormatter(&controlField());
    addFormatter(&getSrcAddressFormatter());
    addFormatter(&getDestAddressFormatter());
    addFormatter(&addressOctet());
    addFormatter(&getTpciApciFormatter());
}

void Frame::prepareWrite()
{
    AtNpciLength::validateNpduLength(computeNpduLength());
    LinkLayerFrame::prepareWrite();
}

} // namespace emi1
} // namespace knx
} // namespace tarvo
