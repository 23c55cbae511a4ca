#include "knx/emi1/Frame.h"

namespace tarvo {
namespace knx {
namespace emi1 {

Frame::Frame()
{
    addLinkLayerFormatters();
}

Frame::~Frame() = default;

void Frame::addLinkLayerFormattersImpl()
{
    addFormatter(&control_);
    addFormatter(&getSrcAddressFormatter());
    addFormatter(&getDestAddressFormatter());
    addFormatter(&atNpciLength_);
    addFormatter(&getTpciApciFormatter());
}

void Frame::setDefaults()
{
    AbstractFrame::setDefaults();
    control_.setDefaults();
    atNpciLength_.setDefaults();
}

void Frame::prepareWrite()
{
    AtNpciLength::validateNpduLength(computeNpduLength());
    AbstractFrame::prepareWrite();
}

} // namespace emi1
} // namespace knx
} // namespace tarvo
