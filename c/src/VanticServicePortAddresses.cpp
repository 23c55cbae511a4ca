/*
 * Runs the services that find, read and write individual and domain addresses, by programming mode
 * or serial number, and those that read and write network parameters. A service method hands
 * operate the caller's pointers with their names, plus a lambda that runs the service on the
 * caller's values. Where there is a result, the lambda then takes it from the matching _Out class
 * and stores it through those pointers. Reads that can find several devices share listArgument and
 * listOut, which treat count as the capacity on entry and as the number of records on return.
 */
#include "VanticServicePort.h"

#include "VanticHelper.h"
#include "access/core/AccessPortException.h"
#include "services/DomainAddressProgModeRead.h"
#include "services/DomainAddressProgModeWrite.h"
#include "services/DomainAddressSerialNumberRead.h"
#include "services/DomainAddressSerialNumberWrite.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/IndividualAddressProgModeWrite.h"
#include "services/IndividualAddressSerialNumberRead.h"
#include "services/IndividualAddressSerialNumberWrite.h"
#include "services/IsIndividualAddressFree.h"
#include "services/NetworkParameterWriteBroadcast.h"
#include "services/ServicesException.h"
#include "services/SystemNetworkParameterRead.h"
#include "services/SystemNetworkParameterWrite.h"
#include "tarvo_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tarvo::services;

// The offsets split the record into 2 bytes ahead of serial_number, 6 up to domain_address and 6
// to the end: 2 + 6 + 6 = 14. A change that moves a field stops the build, instead of shifting
// data under callers compiled against the old layout.
static_assert(sizeof(domain_addr_prog_mode_read_t) == 14 && alignof(domain_addr_prog_mode_read_t) == 2 &&
                  offsetof(domain_addr_prog_mode_read_t, serial_number) == 2 &&
                  offsetof(domain_addr_prog_mode_read_t, domain_address) == 8,
              "domain_addr_prog_mode_read_t crosses the C boundary as 14 bytes");
// Here the split is 2 bytes, then 10 up to result_length, then 4: 2 + 10 + 4 = 16.
static_assert(sizeof(system_network_param_read_t) == 16 && alignof(system_network_param_read_t) == 4 &&
                  offsetof(system_network_param_read_t, test_info_and_results) == 2 &&
                  offsetof(system_network_param_read_t, result_length) == 12,
              "system_network_param_read_t crosses the C boundary as 16 bytes");

namespace {

/// The waits of the programming-mode reads that check a programming-mode write.
constexpr unsigned int ProgModeCheckWaitTime = 500;

} // namespace

// Since the template is defined in this source file, only code here can instantiate it implicitly.
// The fill callback receives an index and the caller's element at that index, so each read decides
// for itself how to build its records.
template <class Element, class Fill>
void VanticServicePort::listOut(std::size_t size, Element* elements, uint32_t* count, ListOverflow overflow,
                                Fill&& fill)
{
    // The capacity test comes before any write, so an overflow leaves both the elements and the
    // count as they were. With room for 2 and 3 found, it throws; with room for 10 and 3 found,
    // elements 0 to 2 are filled and the count becomes 3.
    if (size > *count)
    {
        // Both branches carry the same error code; they differ in exception type and message text,
        // so the caller of listOut picks the wording that its service reports.
        if (overflow == ListOverflow::Data)
            throw tarvo::access::AccessPortException("The specified buffer is too small to hold the data",
                                                     TARVO_ERROR_BUFFER_TOO_SMALL);
        throw ServicesException("The specified buffer is too small to hold the services data",
                                TARVO_ERROR_BUFFER_TOO_SMALL);
    }
    // The count is stored only after the last fill. If a fill throws, earlier elements have
    // already been written but the count still holds the capacity.
    for (std::size_t index = 0; index < size; ++index)
        fill(index, elements[index]);
    *count = static_cast<uint32_t>(size);
}

VanticServicePort::Argument VanticServicePort::listArgument(const void* elements, const char* name,
                                                            const uint32_t* count)
{
    // The null test must come first, because this runs while the argument list is being built,
    // before operate is entered. The flag is false only for a readable count of 0: with no
    // capacity, listOut either throws because something was found or touches no element.
    return {elements, name, count == nullptr || *count != 0};
}

int VanticServicePort::is_ind_addr_free(uint16_t address, bool* isFree)
{
    // The lambda captures the parameters by reference, so it must not be kept beyond this call.
    return operate<IsIndividualAddressFree>({{isFree, "is free"}}, [&](IsIndividualAddressFree& service) {
        service.run(address);
        *isFree = IsIndividualAddressFree_Out(service).getIsFree();
    });
}

int VanticServicePort::individualAddressProgModeRead(uint32_t waitTime, uint16_t* addresses, uint32_t* count)
{
    return operate<IndividualAddressProgModeRead>(
        {{count, "count"}, listArgument(addresses, "addresses", count)}, [&](IndividualAddressProgModeRead& service) {
            service.run(waitTime);
            // A local copy or reference keeps one result list for both the size and the indexed
            // access in the callback.
            const auto found = IndividualAddressProgModeRead_Out(service).getIndividualAddresses();
            listOut(found.size(), addresses, count, ListOverflow::Data,
                    [&](std::size_t index, uint16_t& address) { address = found[index]; });
        });
}

int VanticServicePort::individualAddressProgModeWrite(uint16_t newAddress)
{
    return operate<IndividualAddressProgModeWrite>({}, [&](IndividualAddressProgModeWrite& service) {
        // The caller has no say in the wait here, unlike in individualAddressProgModeRead, so the
        // constant supplies it.
        service.run(newAddress, false, true, true, ProgModeCheckWaitTime);
    });
}

int VanticServicePort::individualAddressSerialNumberRead(const uint8_t* serialNumber, uint16_t* address)
{
    return operate<IndividualAddressSerialNumberRead>(
        {{serialNumber, "serial number"}, {address, "individual address"}},
        [&](IndividualAddressSerialNumberRead& service) {
            // The caller passes no length: serialNumber must point to at least SerialNumberLength
            // readable bytes.
            service.run(bytesOf(serialNumber, SerialNumberLength));
            *address = IndividualAddressSerialNumberRead_Out(service).getIndividualAddress();
        });
}

int VanticServicePort::individualAddressSerialNumberWrite(const uint8_t* serialNumber, uint16_t newAddress)
{
    return operate<IndividualAddressSerialNumberWrite>(
        {{serialNumber, "serial number"}}, [&](IndividualAddressSerialNumberWrite& service) {
            service.run(bytesOf(serialNumber, SerialNumberLength), newAddress, true);
        });
}

int VanticServicePort::networkParameterWriteBroadcast(bool systemBroadcast, uint16_t objectType, uint8_t propertyId,
                                                      const uint8_t* value, uint32_t length)
{
    // The flag ties the value pointer to the length: it is false for a length of 0, when there are
    // no bytes to read from it.
    return operate<NetworkParameterWriteBroadcast>(
        {{value, "value", length != 0}}, [&](NetworkParameterWriteBroadcast& service) {
            // The broadcast mode is a setting of the service object rather than an argument of
            // run, so it has to be set first.
            service.setSystemBroadcast(systemBroadcast);
            service.run(objectType, propertyId, bytesOf(value, length));
        });
}

int VanticServicePort::systemNetworkParameterWrite(uint16_t objectType, uint16_t propertyId, const uint8_t* value,
                                                   uint32_t length)
{
    return operate<SystemNetworkParameterWrite>({{value, "value", length != 0}},
                                                [&](SystemNetworkParameterWrite& service) {
                                                    // Unlike in networkParameterWriteBroadcast,
                                                    // propertyId is 16 bits wide here and reaches run at
                                                    // that width.
                                                    service.run(objectType, propertyId, bytesOf(value, length));
                                                });
}

int VanticServicePort::systemNetworkParameterRead(uint16_t objectType, uint16_t propertyId, const uint8_t* testInfo,
                                                  uint32_t length, uint32_t waitTime,
                                                  system_network_param_read_t* records, uint32_t* count)
{
    // Three pointers with two conditions: testInfo depends on its own length, records on the
    // capacity in count.
    return operate<SystemNetworkParameterRead>(
        {{testInfo, "test info", length != 0}, {count, "count"}, listArgument(records, "records", count)},
        [&](SystemNetworkParameterRead& service) {
            service.run(objectType, propertyId, bytesOf(testInfo, length), waitTime);
            const SystemNetworkParameterRead_Out out(service);
            // The two lists run in parallel: entry i of each belongs to the same answer. The
            // number of addresses sets the number of records.
            const auto addresses = out.getIndividualAddresses();
            const auto results = out.getTestInfoAndResults();
            listOut(addresses.size(), records, count, ListOverflow::ServicesData,
                    [&](std::size_t index, system_network_param_read_t& record) {
                        // The loop is bounded by the addresses, not the results, so at() turns a
                        // shorter result list into an exception instead of a read past its end.
                        const auto& result = results.at(index);
                        record.individual_address = addresses[index];
                        // This is the size of the result as received, while the copy below is
                        // given the size of the record's field, at most 10 bytes by the asserted
                        // layout.
                        record.result_length = static_cast<uint32_t>(result.size());
                        VanticHelper::copyData(result, record.test_info_and_results,
                                               sizeof record.test_info_and_results);
                    });
        });
}

int VanticServicePort::domainAddressProgModeRead(uint32_t waitTime, domain_addr_prog_mode_read_t* records,
                                                 uint32_t* count)
{
    return operate<DomainAddressProgModeRead>(
        {{count, "count"}, listArgument(records, "records", count)}, [&](DomainAddressProgModeRead& service) {
            service.run(waitTime);
            const DomainAddressProgModeRead_Out out(service);
            // Three parallel lists, joined by index into one record per individual address; at()
            // guards the two that do not set the loop bound.
            const auto addresses = out.getIndividualAddresses();
            const auto domains = out.getDomainAddresses();
            const auto serials = out.getSerialNumbers();
            listOut(addresses.size(), records, count, ListOverflow::ServicesData,
                    [&](std::size_t index, domain_addr_prog_mode_read_t& record) {
                        VanticHelper::copyData(domains.at(index), record.domain_address, sizeof record.domain_address);
                        // An answer may come without a serial number. The field then keeps the
                        // bytes the caller had in it, so it tells something only if the caller
                        // filled it with a known pattern beforehand.
                        if (const auto& serial = serials.at(index); !serial.empty())
                            VanticHelper::copyData(serial, record.serial_number, sizeof record.serial_number);
                        record.individual_address = addresses[index];
                    });
        });
}

int VanticServicePort::domainAddressProgModeWrite(const uint8_t* domainAddress)
{
    return operate<DomainAddressProgModeWrite>({{domainAddress, "domain address"}},
                                               [&](DomainAddressProgModeWrite& service) {
                                                   // As with the individual address, the wait is the
                                                   // fixed constant; domainAddress must supply
                                                   // DomainAddressLength bytes.
                                                   service.run(bytesOf(domainAddress, DomainAddressLength), true, true,
                                                               ProgModeCheckWaitTime);
                                               });
}

int VanticServicePort::domainAddressSerialNumberRead(const uint8_t* serialNumber, uint16_t* address,
                                                     uint8_t* domainAddress)
{
    return operate<DomainAddressSerialNumberRead>(
        {{serialNumber, "serial number"}, {address, "individual address"}, {domainAddress, "domain address"}},
        [&](DomainAddressSerialNumberRead& service) {
            service.run(bytesOf(serialNumber, SerialNumberLength));
            const DomainAddressSerialNumberRead_Out out(service);
            // The domain address goes through a local array so that everything that can throw
            // happens before the first write to the caller. Either both outputs are set or neither
            // is.
            std::array<uint8_t, DomainAddressLength> domain{};
            VanticHelper::copyData(out.getDomainAddress(), domain.data(), DomainAddressLength);
            *address = out.getIndividualAddress();
            std::memcpy(domainAddress, domain.data(), domain.size());
        });
}

int VanticServicePort::domainAddressSerialNumberWrite(const uint8_t* serialNumber, const uint8_t* domainAddress)
{
    return operate<DomainAddressSerialNumberWrite>(
        {{serialNumber, "serial number"}, {domainAddress, "domain address"}},
        [&](DomainAddressSerialNumberWrite& service) {
            // Both inputs have fixed lengths that the signature does not show: SerialNumberLength
            // and DomainAddressLength bytes.
            service.run(bytesOf(serialNumber, SerialNumberLength), bytesOf(domainAddress, DomainAddressLength), true);
        });
}
