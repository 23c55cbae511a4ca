/*
 * Builds the ten-octet control element from the event and its additional information, writes it
 * through an inner PropertyValueWrite and stores the one octet answered as the new load state.
 */
#include "services/device/LoadStateWrite.h"

#include "services/device/LoadStateRead.h"
#include "services/device/PropertyValueWrite.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(LoadStateWrite, DeviceService);

void LoadStateWrite::run(unsigned short individualAddress, Poco::UInt8 objectIndex, Poco::UInt8 loadEvent,
                         const ServiceBytes& additionalInformation)
{
    LoadStateWrite_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setObjectIndex(objectIndex);
    in.setLoadEvent(loadEvent);
    in.setAdditionalInformation(additionalInformation);
    Service::run();
}

void LoadStateWrite::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    // Leaves room for the event octet in front. Ten octets here would make eleven, and the resize
    // in writeLoadState() would silently cut the last.
    DeviceServiceShape::requireInput(LoadStateWrite_In(*this).getAdditionalInformation().size() < ControlSize,
                                     AdditionalInformation_In);
}

Poco::UInt8 LoadStateWrite::writeLoadState()
{
    const LoadStateWrite_In in(*this);
    ServiceBytes data{in.getLoadEvent()};
    const ServiceBytes information = in.getAdditionalInformation();
    data.insert(data.end(), information.begin(), information.end());
    // Only ever pads, given the validated size: event 0x01 with information AA BB becomes 01 AA BB
    // and seven octets 0x00.
    data.resize(ControlSize, 0x00);

    PropertyValueWrite write(*this);
    // The closing false turns off the comparison with the data written, since ten octets go out
    // and one comes back.
    write.run(getIndividualAddress(), in.getObjectIndex(), LoadStateRead::LoadStateControl, 1, 1, data, false);
    return DeviceServiceShape::requireOneOctet(PropertyValueWrite_Out(write).getData(), LoadStateRead::LoadStateKind);
}

bool LoadStateWrite::runImpl()
{
    const Poco::UInt8 state = writeLoadState();
    LoadStateWrite_Out(*this).setLoadState(state);
    return true;
}

} // namespace tarvo::services
