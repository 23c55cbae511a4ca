/*
 * Asks a device to describe one property of an interface object and copies the description into
 * the outputs. The property is selected by its id or, when the id is 0, by its index, and that
 * choice also decides how the answer is matched. The inputs are range-checked one by one, then
 * runImpl() fills the request, runs the exchange and judges the answer last.
 */
#include "services/device/ExtendedPropertyDescriptionRead.h"

#include "frame/knx/PropertyExtDescriptionRead.h"
#include "services/device/ExtendedExchange.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(ExtendedPropertyDescriptionRead, DeviceService);

void ExtendedPropertyDescriptionRead::run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance,
                                          Poco::UInt16 propertyId, Poco::UInt16 propertyIndex)
{
    ExtendedPropertyDescriptionRead_In in(*this);
    ExtendedExchange::setObject(in, address, objectType, objectInstance, propertyId);
    in.setPropertyIndex(propertyIndex);
    Service::run();
}

void ExtendedPropertyDescriptionRead::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    // Property id 0 asks by index.
    const ExtendedPropertyDescriptionRead_In in(*this);
    // The inputs are 16 bits wide but instance and id have only 12 bits on the wire, so a value
    // such as 0x1000 would not fit. The object type uses its full width and needs no check.
    ExtendedExchange::requireField(ServiceTypeLabel, ObjectInstance_In, in.getObjectInstance());
    ExtendedExchange::requireField(ServiceTypeLabel, PropertyId_In, in.getPropertyId());
    ExtendedExchange::requireField(ServiceTypeLabel, PropertyIndex_In, in.getPropertyIndex());
}

bool ExtendedPropertyDescriptionRead::runImpl()
{
    const ExtendedPropertyDescriptionRead_In in(*this);
    frame::knx::PropertyExtDescriptionRead asked;
    ExtendedExchange::address(in, asked);
    asked.setPropertyIndex(in.getPropertyIndex());

    // Id 5 with index 3 is matched as DescriptionById; id 0 with index 3 is matched as
    // DescriptionByIndex, since the id is then what the caller wants to learn.
    const auto answer = ExtendedExchange::run(*this, asked,
                                              asked.getPropertyId() != 0 ? ExtendedExchange::DescriptionById
                                                                         : ExtendedExchange::DescriptionByIndex);

    ExtendedPropertyDescriptionRead_Out out(*this);
    // Id and index are taken from the answer, not from the inputs, so a request by index yields
    // the property's id.
    out.setPropertyId(answer.getPropertyId());
    out.setPropertyIndex(answer.getPropertyIndex());
    out.setMainDPT(answer.getMainDPT());
    out.setSubDPT(answer.getSubDPT());
    out.setWriteEnabled(answer.getWriteEnabled() != 0);
    out.setPDT(answer.getPDT());
    out.setMaxNumberOfElements(answer.getMaxNrOfElem());
    out.setReadLevel(answer.getReadLevelAccess());
    out.setWriteLevel(answer.getWriteLevelAccess());
    // This stays after the setters: a refused request still leaves the answer's fields in the
    // outputs.
    DeviceServiceShape::refuseNegative(answer.getMaxNrOfElem() == 0);
    return true;
}

} // namespace tarvo::services
