/*
 * Runs cEMI local device management on the facade's open port: property reads, property writes and
 * the two function-property services. Each service method names its output pointers to the
 * open-port wrapper and does its work in the callable it hands over. There
 * getLocalDeviceManagement picks the port's management object, the request goes through it, and
 * octets that come back are passed to VanticHelper::copyOut. Object instance and property id
 * arrive as 16-bit values and are cut to their low octet on the way.
 */
#include "VanticAccess.h"

#include "VanticHelper.h"
#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "access/ldm/LocalDeviceManager.h"

#include <cstdint>
#include <memory>
#include <vector>

using tarvo::access::KnxPort;

namespace {

/// The caller's input octets; a null pointer is refused unless there are none to read.
std::vector<std::uint8_t> inputOctets(const unsigned char* input, unsigned int length, const char* name)
{
    if (length == 0)
        return {};
    // Must come before the copy below, which reads through the pointer.
    VanticBoundary::checkPointer(input, name);
    return std::vector<std::uint8_t>(input, input + length);
}

} // namespace

// Finds the management object that the services work on. The shared pointer keeps it alive for the
// whole call, even if the port's manager lets go of it meanwhile.
std::shared_ptr<tarvo::access::LocalDeviceManagementEmiC> VanticAccess::getLocalDeviceManagement(KnxPort& port)
{
    std::shared_ptr<tarvo::access::LocalDeviceManagementEmiC> management;
    // A port of another protocol is not asked for its manager at all. The dynamic cast gives null
    // for a management object of another type, so the one test below covers both cases.
    if (port.getProtocol() == tarvo::access::Protocol::cEMI)
        management = std::dynamic_pointer_cast<tarvo::access::LocalDeviceManagementEmiC>(
            port.getLocalDeviceManager().getManagementImpl());
    if (!management)
        throw tarvo::access::AccessPortException("Unsupported");
    return management;
}

int VanticAccess::mPropertyValueRead(unsigned short objectType, unsigned short objectInstance,
                                     unsigned short propertyId, unsigned char count, unsigned short startIndex,
                                     unsigned char* data, unsigned int* dataLength)
{
    return onOpenPortUnlocked({{data, "data"}, {dataLength, "data_length"}}, [=](KnxPort& port) {
        std::vector<std::uint8_t> octets;
        // The casts keep the low octet only: an object instance of 0x0102 is passed on as 0x02.
        getLocalDeviceManagement(port)->readData(objectType, static_cast<std::uint8_t>(objectInstance),
                                                 static_cast<std::uint8_t>(propertyId), count, startIndex, octets);
        // Reached only once readData has returned; a read that throws copies nothing to the
        // caller.
        VanticHelper::copyOut(octets, data, dataLength);
    });
}

int VanticAccess::mPropertyValueWrite(unsigned short objectType, unsigned short objectInstance,
                                      unsigned short propertyId, unsigned char count, unsigned short startIndex,
                                      const unsigned char* data, unsigned int dataLength, unsigned char* status)
{
    // Only status is listed here, because data may be null when dataLength is 0; inputOctets
    // decides that.
    return onOpenPortUnlocked({{status, "status"}}, [=](KnxPort& port) {
        // Copied first, so that a null pointer with a length fails before the port is asked for
        // its management object.
        const std::vector<std::uint8_t> octets = inputOctets(data, dataLength, "data");
        // A failure throws past the assignment below, so status becomes 0 only after a completed
        // write.
        getLocalDeviceManagement(port)->writeData(objectType, static_cast<std::uint8_t>(objectInstance),
                                                  static_cast<std::uint8_t>(propertyId), count, startIndex, octets);
        *status = 0;
    });
}

// Common path of both function-property methods; the service value chooses between writeFunction
// and readFunction. Results gather in locals, so the caller's pointers are written only after the
// service call has returned.
void VanticAccess::functionProperty(KnxPort& port, FunctionPropertyService service, unsigned short objectType,
                                    unsigned short objectInstance, unsigned short propertyId,
                                    const std::vector<std::uint8_t>& input, unsigned char* returnCode,
                                    unsigned char* output, unsigned int* outputLength)
{
    const auto management = getLocalDeviceManagement(port);
    const auto instance = static_cast<std::uint8_t>(objectInstance);
    const auto id = static_cast<std::uint8_t>(propertyId);
    std::uint8_t code = 0;
    std::vector<std::uint8_t> octets;
    if (service == FunctionPropertyService::Command)
        management->writeFunction(objectType, instance, id, input, code, octets);
    else
        management->readFunction(objectType, instance, id, input, code, octets);
    // The return code reaches the host also when the output does not fit.
    *returnCode = code;
    VanticHelper::copyOut(octets, output, outputLength);
}

int VanticAccess::mFunctionPropertyCommand(unsigned short objectType, unsigned short objectInstance,
                                           unsigned short propertyId, const unsigned char* input,
                                           unsigned int inputLength, unsigned char* returnCode,
                                           unsigned char* output, unsigned int* outputLength)
{
    return onOpenPortUnlocked(
        {{returnCode, "return_code"}, {output, "result_data"}, {outputLength, "result_length"}}, [=](KnxPort& port) {
            // The input is copied while the arguments are evaluated, so a null input with a length
            // fails before the management object is looked up.
            functionProperty(port, FunctionPropertyService::Command, objectType, objectInstance, propertyId,
                             inputOctets(input, inputLength, "data"), returnCode, output, outputLength);
        });
}

int VanticAccess::mFunctionPropertyStateRead(unsigned short objectType, unsigned short objectInstance,
                                             unsigned short propertyId, const unsigned char* input,
                                             unsigned int inputLength, unsigned char* returnCode,
                                             unsigned char* output, unsigned int* outputLength)
{
    return onOpenPort({{returnCode, "return_code"}, {output, "result_data"}, {outputLength, "result_length"}},
                      [=](KnxPort& port) {
                          functionProperty(port, FunctionPropertyService::StateRead, objectType, objectInstance,
                                           propertyId, inputOctets(input, inputLength, "data"), returnCode, output,
                                           outputLength);
                      });
}
