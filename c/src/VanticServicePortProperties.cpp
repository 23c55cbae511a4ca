/*
 * Runs the property services against a device: descriptions, values and function properties, in a
 * plain form that addresses an object by its index and an extended form that uses object type and
 * instance. A method lists its caller's pointers for operate, runs the service in the lambda and
 * then reads the answer through the matching Out type built on that same service. The four
 * function-property methods share one template, and the two value reads go through valueRead.
 * Descriptions are gathered in a local record first and handed over whole.
 */
#include "VanticServicePort.h"

#include "services/device/ExtendedFunctionPropertyCommand.h"
#include "services/device/ExtendedFunctionPropertyStateRead.h"
#include "services/device/ExtendedPropertyDescriptionRead.h"
#include "services/device/ExtendedPropertyValueRead.h"
#include "services/device/ExtendedPropertyValueWrite.h"
#include "services/device/FunctionPropertyCommand.h"
#include "services/device/FunctionPropertyStateRead.h"
#include "services/device/PropertyDescriptionRead.h"
#include "services/device/PropertyValueRead.h"
#include "services/device/PropertyValueWrite.h"

#include <cstddef>
#include <cstdint>

using namespace tarvo::services;

// Pins the layout at compile time: a changed member size or packing stops the build instead of
// shifting fields under callers that were built against the C header. With write_level at offset 7
// of 8, that field is the last octet and no padding follows it.
static_assert(sizeof(property_description_t) == 8 && offsetof(property_description_t, max_elements) == 4 &&
                  offsetof(property_description_t, write_level) == 7,
              "property_description_t crosses the C boundary as 8 bytes");
// The total of 14 also rules out a member with four-octet alignment: the size would then have to
// be a multiple of four, 16 instead of 14, and the assertion would fail.
static_assert(sizeof(ext_property_description_t) == 14 && offsetof(ext_property_description_t, write_enabled) == 8 &&
                  offsetof(ext_property_description_t, max_elements) == 10 &&
                  offsetof(ext_property_description_t, write_level) == 13,
              "ext_property_description_t crosses the C boundary as 14 bytes");

// S and Out are named by the caller and have to belong together; Inputs is deduced from the
// trailing arguments. The plain methods pass three (address, object index, property id), the
// extended ones four (address, object type, object instance, property id). The device's return
// code goes out through returnCode and is not tested here, so a refusal by the device does not by
// itself change the int this method returns.
template <class S, class Out, class... Inputs>
int VanticServicePort::functionProperty(const uint8_t* data, uint32_t length, uint8_t* returnCode, uint8_t* response,
                                        uint32_t* responseLength, Inputs... inputs)
{
    return operate<S>({dataArgument(data, length), {returnCode, "return code"}, {response, "response"},
                       {responseLength, "response length"}},
                      [&](S& service) {
                          // The pack expands in front of the data, so the order in which a caller
                          // lists its inputs is the order run receives them.
                          service.run(inputs..., bytesOf(data, length));
                          // Built after run because it reads what the service holds by then.
                          const Out out(service);
                          *returnCode = out.getReturnCode();
                          // The return code is already stored at this point, so it is set even if
                          // copying the response should throw.
                          copyOut(out.getData(), response, responseLength);
                      });
}

// The id and index in the record come from the service's output, not from the parameters, so the
// caller sees which property the answer describes.
int VanticServicePort::propertyDescriptionRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                               uint8_t propertyIndex, property_description_t* description)
{
    return operate<PropertyDescriptionRead>({{description, "description"}}, [&](PropertyDescriptionRead& service) {
        service.run(address, objectIndex, propertyId, propertyIndex);
        const PropertyDescriptionRead_Out out(service);
        // Members start at zero and are filled locally; the caller's record is assigned once at
        // the end, so an exception from a getter leaves it unchanged instead of half written.
        property_description_t record{};
        record.property_id = out.getPropertyId();
        record.property_index = out.getPropertyIndex();
        // The bool becomes exactly 1 or 0, which a C caller can compare with either value.
        record.write_enabled = out.getWriteEnabled() ? 1 : 0;
        record.type = out.getType();
        record.max_elements = out.getMaxNumberOfElements();
        record.read_level = out.getReadLevel();
        record.write_level = out.getWriteLevel();
        *description = record;
    });
}

int VanticServicePort::propertyValueRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                         uint8_t numberOfElements, uint16_t startIndex, uint8_t* data,
                                         uint32_t* length)
{
    // After the two output pointers the arguments are in the order of run. They are all integers
    // that convert into one another, so a wrong order would still compile.
    return valueRead<PropertyValueRead, PropertyValueRead_Out>(data, length, address, objectIndex, propertyId,
                                                               numberOfElements, startIndex);
}

int VanticServicePort::propertyValueWrite(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                          uint8_t numberOfElements, uint16_t startIndex, const uint8_t* data,
                                          uint32_t length)
{
    return operate<PropertyValueWrite>({dataArgument(data, length)}, [&](PropertyValueWrite& service) {
        // The closing bool sets the two plain writes apart: true here, where nothing is handed
        // back, and false in propertyValueWriteWithoutVerify, which returns the response for the
        // caller to judge.
        service.run(address, objectIndex, propertyId, numberOfElements, startIndex, bytesOf(data, length), true);
    });
}

int VanticServicePort::propertyValueWriteWithoutVerify(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                                       uint8_t numberOfElements, uint16_t startIndex,
                                                       const uint8_t* data, uint32_t length, uint8_t* response,
                                                       uint32_t* responseLength)
{
    return operate<PropertyValueWrite>(
        {dataArgument(data, length), {response, "response"}, {responseLength, "response length"}},
        [&](PropertyValueWrite& service) {
            service.run(address, objectIndex, propertyId, numberOfElements, startIndex, bytesOf(data, length), false);
            // The temporary Out lives until the whole statement ends, so the data it gives stays
            // valid while copyOut runs.
            copyOut(PropertyValueWrite_Out(service).getData(), response, responseLength);
        });
}

int VanticServicePort::functionPropertyCommand(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                               const uint8_t* data, uint32_t length, uint8_t* returnCode,
                                               uint8_t* response, uint32_t* responseLength)
{
    // Inputs becomes uint16_t, uint8_t, uint8_t, and run is called with address, objectIndex,
    // propertyId and the data.
    return functionProperty<FunctionPropertyCommand, FunctionPropertyCommand_Out>(
        data, length, returnCode, response, responseLength, address, objectIndex, propertyId);
}

int VanticServicePort::functionPropertyStateRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                                 const uint8_t* data, uint32_t length, uint8_t* returnCode,
                                                 uint8_t* response, uint32_t* responseLength)
{
    // Differs from functionPropertyCommand in the service and its Out type alone; both have to be
    // changed together.
    return functionProperty<FunctionPropertyStateRead, FunctionPropertyStateRead_Out>(
        data, length, returnCode, response, responseLength, address, objectIndex, propertyId);
}

int VanticServicePort::extPropertyDescriptionRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                  uint16_t propertyId, uint16_t propertyIndex,
                                                  ext_property_description_t* description)
{
    return operate<ExtendedPropertyDescriptionRead>(
        {{description, "description"}}, [&](ExtendedPropertyDescriptionRead& service) {
            // Object type and instance take the place of the object index, and property id and
            // index are 16 bits wide here instead of 8.
            service.run(address, objectType, objectInstance, propertyId, propertyIndex);
            const ExtendedPropertyDescriptionRead_Out out(service);
            // Filled locally and assigned at the end for the same reason as in
            // propertyDescriptionRead.
            ext_property_description_t record{};
            record.property_id = out.getPropertyId();
            record.property_index = out.getPropertyIndex();
            // The datapoint type is kept as two numbers: 9.001, for example, is main 9 and sub 1.
            record.main_dpt = out.getMainDPT();
            record.sub_dpt = out.getSubDPT();
            record.write_enabled = out.getWriteEnabled() ? 1 : 0;
            record.pdt = out.getPDT();
            record.max_elements = out.getMaxNumberOfElements();
            record.read_level = out.getReadLevel();
            record.write_level = out.getWriteLevel();
            *description = record;
        });
}

int VanticServicePort::extPropertyValueRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                            uint16_t propertyId, uint8_t numberOfElements, uint16_t startIndex,
                                            uint8_t* data, uint32_t* length)
{
    // The property id is 16 bits wide, but the number of elements stays one octet, so one call
    // asks for at most 255 elements.
    return valueRead<ExtendedPropertyValueRead, ExtendedPropertyValueRead_Out>(
        data, length, address, objectType, objectInstance, propertyId, numberOfElements, startIndex);
}

// Two results reach the caller: the int of operate for the call itself, and the return code from
// the service's output in returnCode. The second is not tested here, so a call can succeed while
// returnCode reports a refusal.
int VanticServicePort::extPropertyValueWrite(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                             uint16_t propertyId, uint8_t numberOfElements, uint16_t startIndex,
                                             const uint8_t* data, uint32_t length, uint8_t* returnCode)
{
    return operate<ExtendedPropertyValueWrite>(
        {dataArgument(data, length), {returnCode, "return code"}}, [&](ExtendedPropertyValueWrite& service) {
            service.run(address, objectType, objectInstance, propertyId, numberOfElements, startIndex,
                        bytesOf(data, length), false);
            *returnCode = ExtendedPropertyValueWrite_Out(service).getReturnCode();
        });
}

int VanticServicePort::extPropertyValueWriteUnCon(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                  uint16_t propertyId, uint8_t numberOfElements,
                                                  uint16_t startIndex, const uint8_t* data, uint32_t length)
{
    // The run call is that of extPropertyValueWrite with true instead of false at the end. No
    // return code is read from the service, and the signature offers no place for one.
    return operate<ExtendedPropertyValueWrite>({dataArgument(data, length)}, [&](ExtendedPropertyValueWrite& service) {
        service.run(address, objectType, objectInstance, propertyId, numberOfElements, startIndex,
                    bytesOf(data, length), true);
    });
}

int VanticServicePort::extFunctionPropertyCommand(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                  uint16_t propertyId, const uint8_t* data, uint32_t length,
                                                  uint8_t* returnCode, uint8_t* response, uint32_t* responseLength)
{
    // Inputs holds four uint16_t values here. A swap of object type and instance would compile, so
    // the order has to be kept by hand.
    return functionProperty<ExtendedFunctionPropertyCommand, ExtendedFunctionPropertyCommand_Out>(
        data, length, returnCode, response, responseLength, address, objectType, objectInstance, propertyId);
}

int VanticServicePort::extFunctionPropertyStateRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                    uint16_t propertyId, const uint8_t* data, uint32_t length,
                                                    uint8_t* returnCode, uint8_t* response,
                                                    uint32_t* responseLength)
{
    // The same four inputs as extFunctionPropertyCommand, in the same order; the service pair is
    // what makes this the state read.
    return functionProperty<ExtendedFunctionPropertyStateRead, ExtendedFunctionPropertyStateRead_Out>(
        data, length, returnCode, response, responseLength, address, objectType, objectInstance, propertyId);
}
