/*
 * Appends three maker-specific fields to the base block, fills them with their fixed values and
 * checks two of them.
 */
#include "knx/VexoCRI.h"

namespace tarvo {
namespace knx {

VexoCRI::VexoCRI() : AbstractCRI(ConnectionType, true)
{
    addFormatter(&manufacturerCode_);
    addFormatter(&octet4_);
    addFormatter(&octet5_);
    VexoCRI::setDefaults();
}

VexoCRI::~VexoCRI() = default;

bool VexoCRI::isValid() const
{
    // octet5_ is not compared, so a block with another value there still passes.
    return AbstractCRI::isValid() && manufacturerCode_.get() == Maker::ManufacturerCode && octet4_.get() == Octet4;
}

void VexoCRI::setDefaults()
{
    AbstractCRI::setDefaults();
    manufacturerCode_.set(Maker::ManufacturerCode);
    octet4_.set(Octet4);
    octet5_.set(0);
}

} // namespace knx
} // namespace tarvo
