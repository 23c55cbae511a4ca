#pragma once

#include "VanticBoundary.h"
#include "services/BroadcastService.h"
#include "services/DeviceService.h"
#include "tarvo_sp.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::kernel {
class KernelManager;
}

namespace tarvo::services {
class ServicePort;
}

/// The device-management facade behind one service-port handle: a kernel manager (link and
/// transport layer) on the KNX port of the access port it was bound to, the service port that
/// every service sends and waits through, and the four settings every service gets.
///
/// Every device-management method is one call of `operate`, the common operation:
///
///     return operate<PropertyValueRead>({{data, "data"}, {length, "length"}}, [&](PropertyValueRead& s) {
///         s.run(address, objectIndex, propertyId, count, start);
///         copyOut(PropertyValueRead_Out(s).getData(), data, length);
///     });
///
/// It checks the pointer arguments, takes the service port (8194 when unbound), makes one
/// service on it, applies the settings (the device settings to a point-to-point service, only
/// the time-out to a broadcast service), and runs the body, which calls the service's run and
/// hands its results out; every failure goes through the C boundary's one translation
/// (VanticBoundary) and comes back as its code.
///
/// The facade counts the operations that run on it. detachAccessPort takes the service port
/// away first, so that no new operation starts, cancels the running ones through the service
/// port until none is left, and only then stops and deletes the kernel manager.
class VanticServicePort
{
public:
    /// A pointer argument of an operation: null fails with TARVO_ERROR_NULL_POINTER naming it,
    /// unless it is not `required` (data of length 0).
    struct Argument
    {
        const void* pointer;
        const char* name;
        bool required = true;
    };

    /// A new kernel manager; bound to the access port unless the handle is 0. A failed binding
    /// leaves nothing running and propagates.
    explicit VanticServicePort(int accessPortHandle);
    /// detachAccessPort, failures dropped.
    ~VanticServicePort();

    VanticServicePort(const VanticServicePort&) = delete;
    VanticServicePort& operator=(const VanticServicePort&) = delete;

    /// Link and transport layer on the access port's KNX port, the kernel manager started, a
    /// new service port on both. tarvo::access::AccessPortException 7 for an unknown handle,
    /// tarvo::services::AccessPortNotSetException 8205 for an access port never opened; a
    /// library failure is recorded here and propagates.
    void attachAccessPort(int accessPortHandle);
    /// Drops the service port, cancels and awaits the operations running, then stops and
    /// deletes the kernel manager. Safe to repeat, also from several threads.
    void detachAccessPort();
    /// tarvo::services::ServicePortNotSetException (8194) when not bound.
    std::shared_ptr<tarvo::services::ServicePort> getServicePort() const;

    // The settings: stored and read back unchecked; each returns 0.

    int setResponseTimeout(unsigned int timeout);
    int getResponseTimeout(unsigned int* timeout);
    int setConnectionOriented(bool connectionOriented);
    bool isConnectionOriented() const;
    int setMaxApduLength(unsigned int length);
    int getMaxApduLength(unsigned int* length);
    int setMemoryServicesUsed(bool used);
    int areMemoryServicesUsed(bool* used);
    bool areExtendedMemoryServiceUsed() const;

    /// The response time-out as the service's "input.timeout", unless it is 0.
    void setProperties(tarvo::services::Service& service) const;
    /// setProperties, the connection-oriented flag and the maximum APDU length (low 16 bits).
    void setDeviceProperties(tarvo::services::DeviceService& service) const;
    /// setProperties only.
    void setBroadcastProperties(tarvo::services::BroadcastService& service) const;

    // Properties and function properties.

    int propertyDescriptionRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId, uint8_t propertyIndex,
                                property_description_t* description);
    int propertyValueRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId, uint8_t numberOfElements,
                          uint16_t startIndex, uint8_t* data, uint32_t* length);
    int propertyValueWrite(uint16_t address, uint8_t objectIndex, uint8_t propertyId, uint8_t numberOfElements,
                           uint16_t startIndex, const uint8_t* data, uint32_t length);
    int propertyValueWriteWithoutVerify(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                        uint8_t numberOfElements, uint16_t startIndex, const uint8_t* data,
                                        uint32_t length, uint8_t* response, uint32_t* responseLength);
    int functionPropertyCommand(uint16_t address, uint8_t objectIndex, uint8_t propertyId, const uint8_t* data,
                                uint32_t length, uint8_t* returnCode, uint8_t* response, uint32_t* responseLength);
    int functionPropertyStateRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId, const uint8_t* data,
                                  uint32_t length, uint8_t* returnCode, uint8_t* response, uint32_t* responseLength);
    int extPropertyDescriptionRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                   uint16_t propertyId, uint16_t propertyIndex,
                                   ext_property_description_t* description);
    int extPropertyValueRead(uint16_t address, uint16_t objectType, uint16_t objectInstance, uint16_t propertyId,
                             uint8_t numberOfElements, uint16_t startIndex, uint8_t* data, uint32_t* length);
    int extPropertyValueWrite(uint16_t address, uint16_t objectType, uint16_t objectInstance, uint16_t propertyId,
                              uint8_t numberOfElements, uint16_t startIndex, const uint8_t* data, uint32_t length,
                              uint8_t* returnCode);
    int extPropertyValueWriteUnCon(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                   uint16_t propertyId, uint8_t numberOfElements, uint16_t startIndex,
                                   const uint8_t* data, uint32_t length);
    int extFunctionPropertyCommand(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                   uint16_t propertyId, const uint8_t* data, uint32_t length, uint8_t* returnCode,
                                   uint8_t* response, uint32_t* responseLength);
    int extFunctionPropertyStateRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                     uint16_t propertyId, const uint8_t* data, uint32_t length,
                                     uint8_t* returnCode, uint8_t* response, uint32_t* responseLength);

    /// The copy-out rule of byte results: an empty result sets the length to 0; one longer
    /// than the capacity (*length in) throws tarvo::access::AccessPortException 6 "The
    /// specified buffer is too small to hold the data" and changes nothing; otherwise the
    /// bytes go to the start of the buffer and *length becomes their number.
    static void copyOut(const std::vector<uint8_t>& result, uint8_t* buffer, uint32_t* length);
    /// The caller's bytes; none read for length 0.
    static std::vector<uint8_t> bytesOf(const uint8_t* data, uint32_t length);
    /// The input data argument: required only when it has bytes.
    static Argument dataArgument(const uint8_t* data, uint32_t length);

private:
    /// The common operation (see the class): the pointer checks, one service S on the service
    /// port with the settings applied, then body(service); 0, or the code of the failure.
    template <class S, class Body>
    int operate(std::initializer_list<Argument> arguments, Body&& body)
    {
        return VanticBoundary::status([&] {
            for (const Argument& argument : arguments)
            {
                if (argument.required)
                    VanticBoundary::checkPointer(argument.pointer, argument.name);
            }
            const Operation operation(*this);
            S service(operation.servicePort());
            applySettings(service);
            body(service);
        });
    }

private:
    /// A value read: the service's data by the copy-out rule.
    template <class S, class Out, class... Inputs>
    int valueRead(uint8_t* data, uint32_t* length, Inputs... inputs);
    /// A function property: the caller's data after the inputs, then the return code first and
    /// the data by the copy-out rule (a failing copy-out leaves the return code written).
    template <class S, class Out, class... Inputs>
    int functionProperty(const uint8_t* data, uint32_t length, uint8_t* returnCode, uint8_t* response,
                         uint32_t* responseLength, Inputs... inputs);

    /// One operation running on the facade: holds the service port for its lifetime and is
    /// counted until it ends.
    class Operation
    {
    public:
        explicit Operation(VanticServicePort& facade);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

        const std::shared_ptr<tarvo::services::ServicePort>& servicePort() const { return _servicePort; }

    private:
        VanticServicePort& _facade;
        std::shared_ptr<tarvo::services::ServicePort> _servicePort;
    };

    void applySettings(tarvo::services::DeviceService& service) const { setDeviceProperties(service); }
    void applySettings(tarvo::services::BroadcastService& service) const { setBroadcastProperties(service); }

    /// Guards the service port, the kernel manager and the count of running operations.
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    unsigned int _operations = 0;
    std::unique_ptr<tarvo::kernel::KernelManager> _kernelManager;
    std::shared_ptr<tarvo::services::ServicePort> _servicePort;
    std::atomic<bool> _connectionOriented{false};
    std::atomic<unsigned int> _responseTimeout{0};
    std::atomic<unsigned int> _maxApduLength{15};
    std::atomic<bool> _extendedMemoryServices{false};
};
