/*
 * Gets a one-octet load state through an inner PropertyValueRead; runImpl() stores the octet only
 * once readLoadState() has returned, so a failed read does not touch the output.
 */
#include "services/device/LoadStateRead.h"

#include "services/device/PropertyValueRead.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(LoadStateRead, DeviceService);

void LoadStateRead::run(unsigned short individualAddress, Poco::UInt8 objectIndex)
{
    LoadStateRead_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setObjectIndex(objectIndex);
    Service::run();
}

Poco::UInt8 LoadStateRead::readLoadState()
{
    PropertyValueRead read(*this);
    read.run(getIndividualAddress(), LoadStateRead_In(*this).getObjectIndex(), LoadStateControl, 1, 1);
    // The size is checked before the octet is used, so an empty answer cannot pass for state 0.
    return DeviceServiceShape::requireOneOctet(PropertyValueRead_Out(read).getData(), LoadStateKind);
}

bool LoadStateRead::runImpl()
{
    const Poco::UInt8 state = readLoadState();
    LoadStateRead_Out(*this).setLoadState(state);
    return true;
}

} // namespace tarvo::services
