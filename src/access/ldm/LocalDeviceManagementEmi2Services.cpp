/*
 * Runs property and memory services as request and response pairs, each inside a connection of its
 * own. A service registers its queue before connecting, sends its PDU, lets
 * send_T_Data_Connected_Req take the confirmation on a second queue, and then reads the response
 * indication from the first. Refusals arrive as ordinary responses with a count of zero and are
 * turned into exceptions here. writeLoadeState opens no connection, because writeMemory calls it
 * before and after the memory write within a single one. The PEI services use no transport
 * connection at all.
 */
#include "access/ldm/LocalDeviceManagementEmi2.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "knx/ApplicationPayloads.h"
#include "knx/emi2/A_GenericMemory_PDU_Scaffold.h"
#include "knx/emi2/A_PDU_Scaffold.h"
#include "knx/emi2/PEI_Identify_Con.h"
#include "knx/emi2/PEI_Identify_Req.h"
#include "knx/emi2/PEI_Switch_Req.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

// The management services: property and memory access over a transport connection, the load
// state control around a memory write, and the PEI services that switch and identify the
// interface.

namespace tarvo::access {

namespace {

using PropertyValueRead = ::A_PDU_Scaffold<knx::PropertyValue_Read_Formatter, 0x3D5>;
using PropertyValueResponse = ::A_PDU_Scaffold<knx::PropertyValue_Data_Formatter, 0x3D6>;
using PropertyValueWrite = ::A_PDU_Scaffold<knx::PropertyValue_Data_Formatter, 0x3D7>;
using MemoryRead = knx::emi2::A_GenericMemory_PDU_Scaffold<knx::Memory_Read_Formatter, 0x200>;
using MemoryResponse = knx::emi2::A_GenericMemory_PDU_Scaffold<knx::Memory_Data_Formatter, 0x240>;
using MemoryWrite = knx::emi2::A_GenericMemory_PDU_Scaffold<knx::Memory_Data_Formatter, 0x280>;

constexpr unsigned int kLayerLink = 1;
constexpr unsigned int kLayerBusmonitor = 2;

// The load state control of an object.
constexpr std::uint8_t kPidLoadStateControl = 5;
constexpr std::size_t kLoadControlOctets = 10;
constexpr std::uint8_t kLoadEventStart = 1;
constexpr std::uint8_t kLoadEventComplete = 2;
// States are numbered differently from events: event 1 (start) must be answered by state 2
// (loading), and event 2 (complete) by state 1 (loaded). Swapping the two sets would make every
// load step fail its check.
constexpr std::uint8_t kStateLoaded = 1;
constexpr std::uint8_t kStateLoading = 2;

/// Element 1 of the property.
template <class Payload>
void firstElement(Payload& payload, std::uint8_t objectIndex, std::uint8_t propertyId)
{
    payload.setObjectIndex(objectIndex);
    payload.setPropertyId(propertyId);
    payload.setNumberOfElements(1);
    payload.setStartIndex(1);
}

std::string loadStateFailure(std::uint8_t objectIndex, std::uint8_t loadEvent)
{
    return fmt::format("Set local load state failed (objectIndex={}, loadEvent={})", objectIndex, loadEvent);
}

/// Sends the property request within an open connection and waits on `queue` (registered
/// before the request went out) for the response.
std::shared_ptr<PropertyValueResponse> propertyExchange(LocalDeviceManagementEmi2& ldm, connector::Connector& queue,
                                                        std::shared_ptr<knx::emi2::Abstract_A_PDU> request)
{
    // Throws when the confirmation is missing, so the response is awaited only for a confirmed
    // request.
    ldm.send_T_Data_Connected_Req(std::move(request));
    // The wait fills this object through the shared pointer, which is why the packet it returns is
    // not used.
    auto response = std::make_shared<PropertyValueResponse>();
    ldm.wait_T_Data_Connected_Ind(queue, response);
    return response;
}

} // namespace

void LocalDeviceManagementEmi2::readProperty(std::uint8_t objectIndex, std::uint8_t propertyId,
                                             std::vector<std::uint8_t>& data)
{
    // This queue spans the whole connection, so other telegrams can land on it too; the wait picks
    // the response by its message code and APCI.
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    connected([&] {
        auto request = std::make_shared<PropertyValueRead>();
        firstElement(request->getPayload(), objectIndex, propertyId);
        // The response lives until the end of the statement, long enough for its octets to be
        // copied. When the exchange throws, `data` keeps its former content.
        data = propertyExchange(*this, queue, request)->getPayload().getData();
    });
}

void LocalDeviceManagementEmi2::writeProperty(std::uint8_t objectIndex, std::uint8_t propertyId,
                                              const std::vector<std::uint8_t>& data)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    // An exception thrown in these steps passes through connected(), which tries to disconnect
    // before the caller sees it.
    connected([&] {
        auto request = std::make_shared<PropertyValueWrite>();
        firstElement(request->getPayload(), objectIndex, propertyId);
        request->getPayload().setData(data);
        // A response without elements is the interface refusing the value.
        if (propertyExchange(*this, queue, request)->getPayload().getNumberOfElements() == 0)
            throw WriteLocalDeviceMgmtException(
                fmt::format("Write local device property failed (objectIndex={}, propertyId={}): Negative response",
                            objectIndex, propertyId));
    });
}

void LocalDeviceManagementEmi2::writeLoadeState(std::uint8_t objectIndex, std::uint8_t loadEvent,
                                                std::uint8_t expectedState)
{
    // A new queue for each call, so a response already received for the start event is not found
    // again when loading is completed.
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    auto request = std::make_shared<PropertyValueWrite>();
    firstElement(request->getPayload(), objectIndex, kPidLoadStateControl);
    // The control value has a fixed size with the event in front: load event 1 is sent as 01
    // followed by nine zero octets.
    std::vector<std::uint8_t> control(kLoadControlOctets, 0);
    control[0] = loadEvent;
    request->getPayload().setData(control);
    const auto response = propertyExchange(*this, queue, request);

    if (response->getPayload().getNumberOfElements() == 0)
        throw InvalidTelegramException(loadStateFailure(objectIndex, loadEvent) + ": Negative response");
    // Refers into `response`, which has to stay alive until the checks below are done.
    const std::vector<std::uint8_t>& state = response->getPayload().getData();
    if (state.empty())
        throw InvalidTelegramException(loadStateFailure(objectIndex, loadEvent) + ": No load state");
    // Reading state[0] for the message relies on the empty case having been thrown above. The
    // answer must be exactly one octet: 02 00 is refused for its length even when 2 is expected.
    if (state.size() != 1 || state[0] != expectedState)
        throw InvalidTelegramException(fmt::format("{}: Not expected load state (expected={}, get={})",
                                                   loadStateFailure(objectIndex, loadEvent), expectedState, state[0]));
}

void LocalDeviceManagementEmi2::readMemory(std::uint16_t address, std::uint8_t count, std::vector<std::uint8_t>& data)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    connected([&] {
        auto request = std::make_shared<MemoryRead>(count);
        request->getPayload().setAddress(address);
        send_T_Data_Connected_Req(request);
        auto response = std::make_shared<MemoryResponse>();
        wait_T_Data_Connected_Ind(queue, response);
        data = response->getPayload().getData();
        // A count of zero is how the device refuses the read. `data` has already been replaced by
        // then, so a caller must not use it after this exception. The message gives the address in
        // decimal, so 0x0060 appears as 96.
        if (response->getApciData() == 0)
            throw InvalidTelegramException(fmt::format(
                "Read local device memory failed (address={}, size={}): Negative response (e.g. Memory access denied)",
                address, count));
    });
}

void LocalDeviceManagementEmi2::writeMemory(std::uint16_t address, const std::vector<std::uint8_t>& data,
                                            std::uint8_t objectIndex)
{
    // Builds the exception and leaves the throwing to the handlers. Capturing by reference is
    // enough, since connected() runs its steps before this method returns.
    const auto loadingNotCompleted = [&](const Poco::Exception& cause) {
        return WriteLocalDeviceMgmtException(
            fmt::format("Write local device memory failed (address={}, size={}): loading of object {} not "
                        "completed: {}",
                        address, data.size(), objectIndex, cause.displayText()));
    };
    connected([&] {
        // Outside the try: if loading does not start, nothing is written, no completion is
        // attempted, and the failure goes to the caller unchanged.
        writeLoadeState(objectIndex, kLoadEventStart, kStateLoading);
        // From here on the object is loading; no failure may leave it so unreported.
        try
        {
            auto request = std::make_shared<MemoryWrite>(static_cast<std::uint8_t>(data.size()));
            request->getPayload().setAddress(address);
            request->getPayload().setData(data);
            // Only the confirmation is awaited; unlike a property write, the memory write has no
            // response indication to check.
            send_T_Data_Connected_Req(request);
        }
        catch (const Poco::Exception& failure)
        {
            try
            {
                // Loading ends here so that the object is not left loading; the caller learns
                // of the failed write.
                writeLoadeState(objectIndex, kLoadEventComplete, kStateLoaded);
            }
            catch (const Poco::Exception&)
            {
                // Reports the failed write, which came first, and not the failure to complete. The
                // exception type tells the caller that the object may still be loading.
                throw loadingNotCompleted(failure);
            }
            // Loading was completed, so the write's own exception goes on with its original type.
            throw;
        }
        try
        {
            // Reached only after a confirmed write. If this step fails, the data were sent but the
            // object's loading is not known to have ended.
            writeLoadeState(objectIndex, kLoadEventComplete, kStateLoaded);
        }
        catch (const Poco::Exception& failure)
        {
            throw loadingNotCompleted(failure);
        }
    });
}

void LocalDeviceManagementEmi2::sendPeiSwitchRequest(unsigned int layer)
{
    knx::emi2::PEI_Switch_Req request;
    // Any code other than 1 or 2 is refused here, before anything is sent.
    if (layer == kLayerLink)
        request.buildLinkLayerMode();
    else if (layer == kLayerBusmonitor)
        request.buildBusmonitorMode();
    else
        throw UnsupportedLayerException();
    send(request);
}

void LocalDeviceManagementEmi2::sendPeiIdentifyRequest()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    knx::emi2::PEI_Identify_Req request;
    send(request);
    // The content of the answer is dropped; the caller learns only that a valid one came in time.
    knx::emi2::PEI_Identify_Con expected;
    wait(expected, "PEI_Identify.Con", queue, AnswerTimeout);
}

} // namespace tarvo::access
