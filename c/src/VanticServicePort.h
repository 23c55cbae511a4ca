#pragma once

#include "VanticBoundary.h"
#include "services/BroadcastService.h"
#include "services/DeviceService.h"
#include "tarvo_sp.h"

#include <atomic>
#include <cstddef>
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
/// The operations are defined by topic: VanticServicePort.cpp the binding, the settings and
/// the common rules, VanticServicePortProperties.cpp the properties and function properties,
/// VanticServicePortMemory.cpp the memory services, VanticServicePortAuthorization.cpp the
/// authorisation, key, load-state and programming-mode services,
/// VanticServicePortDescriptors.cpp the device descriptors and restarts,
/// VanticServicePortAddresses.cpp the individual and domain addresses and the network
/// parameters.
///
/// The facade counts the operations that run on it. detachAccessPort takes the service port
/// away first, so that no new operation starts, cancels the running ones through the service
/// port until none is left, and only then stops and deletes the kernel manager.
///
/// What an operation (or getServicePort) gets that finds no service port to run on depends on
/// why there is none: 8194 (ServicePortNotSetException) on a facade made without an access
/// port; 8195 (OperationCancelledException) while a release runs, as the operations that the
/// release ends get; 8 (TARVO_ERROR_UNKNOWN_SERVICE_PORT) once it has ended, as for the handle it
/// had; 0x1002 (tarvo::access::PortOpenException) while its port is not open, after a close or
/// a release of the access port: a port once closed never opens again, so this holds until the
/// service port is released.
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

    /// One operation running on the facade, as a scope: it takes the service port as
    /// getServicePort does (and fails as that does), holds it for its lifetime and is counted
    /// until it ends, so that a release cancels it and waits for its end before the kernel
    /// manager goes. Every device-management method runs as one. A caller that runs services
    /// on the service port itself, or several methods as one task of its own, holds one for
    /// the whole of it; the methods it calls meanwhile are operations of their own, counted
    /// too, and fail with 8195 once a release has begun. The operations a thread holds are
    /// nested scopes, innermost last.
    class Operation
    {
    public:
        explicit Operation(VanticServicePort& facade);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

        const std::shared_ptr<tarvo::services::ServicePort>& servicePort() const { return _servicePort; }

    private:
        friend class VanticServicePort;

        VanticServicePort& _facade;
        std::shared_ptr<tarvo::services::ServicePort> _servicePort;
        /// The operation of the same thread that this one is nested in, of any facade.
        const Operation* _enclosing;
    };

    /// Link and transport layer on the access port's KNX port, the kernel manager started, a
    /// new service port on both. tarvo::access::AccessPortException 7 for an unknown handle,
    /// tarvo::services::AccessPortNotSetException 8205 for an access port never opened; a
    /// library failure is recorded here and propagates.
    void attachAccessPort(int accessPortHandle);
    /// Drops the service port, cancels and awaits the operations running, then stops and
    /// deletes the kernel manager. Safe to repeat, also from several threads: a second call
    /// returns once the first has ended. The operations of the calling thread itself are not
    /// waited for, since they cannot end meanwhile (a release from the error callback of a
    /// failure inside an operation that holds the service port, such as an mc_ call's): they
    /// find the facade released (8) from then on. For the same reason a second call from a
    /// thread that holds operations returns at once, without waiting for the first, which
    /// waits for them; they find the facade releasing (8195) until it has ended.
    void detachAccessPort();
    /// The service port to run a service on; when there is none, or its port is not open, the
    /// failure of the class comment (8194, 8195, 8 or 0x1002). A service run on it is none of
    /// the facade's operations: a release neither cancels it nor waits for it, and deletes the
    /// kernel manager under it. Services are run on the service port of an Operation.
    std::shared_ptr<tarvo::services::ServicePort> getServicePort() const;

    // The settings: stored and read back unchecked; each returns 0. A getter given a null
    // pointer throws the null-pointer failure naming it (VanticBoundary::checkPointer).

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

    // Memory, authorisation and keys.

    int memoryRead(uint16_t address, uint16_t memoryAddress, uint8_t count, uint8_t* data, uint32_t* length);
    int memoryWrite(uint16_t address, uint16_t memoryAddress, const uint8_t* data, uint32_t length);
    /// The write without comparing: the bytes read back after it, as the device gave them.
    int memoryWriteWithoutVerify(uint16_t address, uint16_t memoryAddress, const uint8_t* data, uint32_t length,
                                 uint8_t* readBack, uint32_t* readBackLength);
    int userMemoryRead(uint16_t address, uint32_t memoryAddress, uint8_t count, uint8_t* data, uint32_t* length);
    int userMemoryWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data, uint32_t length);
    /// The compared write, as userMemoryWrite, with the bytes read back (those written).
    int userMemoryWriteWithoutVerify(uint16_t address, uint32_t memoryAddress, const uint8_t* data, uint32_t length,
                                     uint8_t* readBack, uint32_t* readBackLength);
    /// Always the extended memory service, whatever the extended-memory-services flag.
    int extendedMemoryRead(uint16_t address, uint32_t memoryAddress, uint8_t count, uint8_t* data, uint32_t* length);
    int extendedMemoryWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data, uint32_t length);
    /// A block from *memoryAddress through the services the extended-memory-services flag picks;
    /// *memoryAddress becomes the address of the first byte read (0: none) before the bytes are
    /// copied out, so a result that does not fit leaves it replaced.
    int memoryBlockRead(uint16_t address, uint32_t* memoryAddress, uint8_t count, uint8_t* data, uint32_t* length);
    int memoryBlockWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data, uint32_t length);
    /// The level the device grants for the key; the level stays as it was on failure.
    int authorize_request(uint16_t address, uint32_t key, uint8_t* level);
    /// Writes the key of *level; *level becomes the level answered (the same on success).
    int key_write(uint16_t address, uint8_t* level, uint32_t key);

    // Load state and programming mode.

    int load_state_read(uint16_t address, uint8_t objectIndex, uint8_t* loadState);
    /// The load event with the 9 bytes of additional information (read before anything else).
    int load_state_write(uint16_t address, uint8_t objectIndex, uint8_t loadEvent, const uint8_t* additionalInformation,
                         uint8_t* loadState);
    /// Realisation types: 0 the property, the memory octet when that fails; 1 the property; 2 the
    /// memory octet; 3 the type the device's mask version gives.
    int readProgMode(uint16_t address, bool* progMode, uint32_t realisationType);
    int switchProgMode(uint16_t address, bool enable, uint32_t realisationType);
    /// The realisation type of the programming mode for a mask version (0, 1 or 2).
    static uint32_t realisationTypeOf(uint16_t maskVersion);
    /// The realisation type that lets the service read the device's mask version first.
    static constexpr uint32_t RealisationByMaskVersion = 3;
    static constexpr uint32_t RealisationPropertyBased = 1;
    static constexpr uint32_t RealisationMemoryMapped = 2;

    /// The copy-out rule of byte results, VanticHelper::copyOut.
    static void copyOut(const std::vector<uint8_t>& result, uint8_t* buffer, uint32_t* length);
    /// The caller's bytes; none read for length 0.
    static std::vector<uint8_t> bytesOf(const uint8_t* data, uint32_t length);
    /// The input data argument: required only when it has bytes.
    static Argument dataArgument(const uint8_t* data, uint32_t length);

    // Device descriptors and restarts, individual and domain addresses, network parameters. The lists follow
    // listOut; serial numbers are SerialNumberLength bytes, domain addresses DomainAddressLength.

    int deviceDescriptorType0Read(uint16_t address, uint16_t* maskVersion);
    int deviceDescriptorType2Read(uint16_t address, device_descriptor_type2_t* descriptor);
    int restartDeviceType0(uint16_t address);
    int restartDeviceType1(uint16_t address, uint8_t eraseCode, uint8_t channelNumber, uint8_t* errorCode,
                           uint16_t* processTime);
    /// The address-free test, with the device settings.
    int is_ind_addr_free(uint16_t address, bool* isFree);
    int individualAddressProgModeRead(uint32_t waitTime, uint16_t* addresses, uint32_t* count);
    int individualAddressProgModeWrite(uint16_t newAddress);
    int individualAddressSerialNumberRead(const uint8_t* serialNumber, uint16_t* address);
    int individualAddressSerialNumberWrite(const uint8_t* serialNumber, uint16_t newAddress);
    /// As a system broadcast or as a broadcast, as the flag says.
    int networkParameterWriteBroadcast(bool systemBroadcast, uint16_t objectType, uint8_t propertyId,
                                       const uint8_t* value, uint32_t length);
    int systemNetworkParameterWrite(uint16_t objectType, uint16_t propertyId, const uint8_t* value, uint32_t length);
    int systemNetworkParameterRead(uint16_t objectType, uint16_t propertyId, const uint8_t* testInfo, uint32_t length,
                                   uint32_t waitTime, system_network_param_read_t* records, uint32_t* count);
    int domainAddressProgModeRead(uint32_t waitTime, domain_addr_prog_mode_read_t* records, uint32_t* count);
    int domainAddressProgModeWrite(const uint8_t* domainAddress);
    int domainAddressSerialNumberRead(const uint8_t* serialNumber, uint16_t* address, uint8_t* domainAddress);
    int domainAddressSerialNumberWrite(const uint8_t* serialNumber, const uint8_t* domainAddress);

    /// The bytes of a serial number at the C boundary.
    static constexpr uint32_t SerialNumberLength = 6;
    /// The bytes of a domain address at the C boundary.
    static constexpr uint32_t DomainAddressLength = 6;
    /// Which failure a list too long for its array gives, code 6 both: the byte results'
    /// tarvo::access::AccessPortException ("... to hold the data") or, for lists of records,
    /// ServicesException ("... to hold the services data").
    enum class ListOverflow
    {
        Data,
        ServicesData
    };
    /// The list rules of a result of `size` elements: none sets *count to 0; more than *count
    /// (the capacity) throw as `overflow` says and change nothing; otherwise fill(index,
    /// element) writes each element in turn, and *count becomes size after the last (a failing
    /// fill leaves the elements before it written and the count unchanged).
    template <class Element, class Fill>
    static void listOut(std::size_t size, Element* elements, uint32_t* count, ListOverflow overflow, Fill&& fill);
    /// The array of a list result: required unless the capacity is 0 (check the count first).
    static Argument listArgument(const void* elements, const char* name, const uint32_t* count);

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

    /// A write of the caller's bytes at a memory address, the trailing inputs after them.
    template <class S, class... Flags>
    int memoryAreaWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data, uint32_t length,
                        Flags... flags);
    /// A write with the device-supports-verify-mode flag off and the bytes read back copied out.
    template <class S, class Out>
    int memoryAreaWriteReadBack(uint16_t address, uint32_t memoryAddress, const uint8_t* data, uint32_t length,
                                bool verifyResponseData, uint8_t* readBack, uint32_t* readBackLength);

    void applySettings(tarvo::services::DeviceService& service) const { setDeviceProperties(service); }
    void applySettings(tarvo::services::BroadcastService& service) const { setBroadcastProperties(service); }

    /// Where the facade stands between its construction and its release.
    enum class Binding
    {
        Unbound,   ///< made without an access port, or its binding failed
        Bound,     ///< the service port is set
        Releasing, ///< detachAccessPort runs
        Released   ///< detachAccessPort has ended
    };

    /// getServicePort with _mutex held.
    std::shared_ptr<tarvo::services::ServicePort> servicePortLocked() const;
    /// How many of the facade's operations the calling thread holds.
    unsigned int operationsHeldHere() const;
    /// Released, and whoever waits for the end of the release told.
    void endRelease();

    /// Guards the binding, the service port, the kernel manager and the count of running
    /// operations; _idle tells of an operation's end and of a release's.
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    Binding _binding = Binding::Unbound;
    unsigned int _operations = 0;
    std::unique_ptr<tarvo::kernel::KernelManager> _kernelManager;
    std::shared_ptr<tarvo::services::ServicePort> _servicePort;
    std::atomic<bool> _connectionOriented{false};
    std::atomic<unsigned int> _responseTimeout{0};
    std::atomic<unsigned int> _maxApduLength{15};
    std::atomic<bool> _extendedMemoryServices{false};
};

// A value read, for the properties and the memory services.
template <class S, class Out, class... Inputs>
int VanticServicePort::valueRead(uint8_t* data, uint32_t* length, Inputs... inputs)
{
    return operate<S>({{data, "data"}, {length, "length"}}, [&](S& service) {
        service.run(inputs...);
        copyOut(Out(service).getData(), data, length);
    });
}
