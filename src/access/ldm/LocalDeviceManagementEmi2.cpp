/*
 * Sends each transport request in the same way: register a private receive queue, hand the
 * telegram to the port, then block until the matching confirmation is read from that queue. The
 * send_T_ methods take the confirmation of their own request only; an answer that comes as an
 * indication is awaited by the caller, on a queue registered earlier. A confirmation that does not
 * come ends the sequence with an exception. connected() puts a caller's steps between connect and
 * disconnect, so a service has no cleanup of its own to do.
 */
#include "access/ldm/LocalDeviceManagementEmi2.h"

#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/core/TelegramWaitPolicy.h"
#include "access/ldm/details/TelegramExchange.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "knx/GenericTelegram.h"
#include "knx/emi2/Abstract_A_PDU.h"
#include "knx/emi2/GenericTControlFrame.h"
#include "knx/emi2/GenericTDataFrame.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <type_traits>

// The transport connection to the interface's own device, which every management service of
// LocalDeviceManagementEmi2Services.cpp runs over.

namespace tarvo::access {

namespace {

template <std::uint8_t Code>
using TControl = knx::GenericTelegram<knx::emi2::GenericTControlFrame, Code, false, true>;
// Unlike the control telegrams, these carry a PDU, which has to be attached before the telegram is
// sent or awaited.
template <std::uint8_t Code>
using TData = knx::GenericTelegram<knx::emi2::GenericTDataFrame, Code, false, true>;

using TConnectReq = TControl<0x43>;
using TConnectCon = TControl<0x86>;
using TDisconnectReq = TControl<0x44>;
using TDisconnectCon = TControl<0x88>;
using TDataConnectedReq = TData<0x41>;
using TDataConnectedCon = TData<0x8E>;
using TDataConnectedInd = TData<0x89>;

} // namespace

LocalDeviceManagementEmi2::LocalDeviceManagementEmi2(KnxPort& port) : LocalDeviceManagement(port) {}

LocalDeviceManagementEmi2::~LocalDeviceManagementEmi2() = default;

Poco::Logger& LocalDeviceManagementEmi2::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmi2");
    return instance;
}

// Transport connection

void LocalDeviceManagementEmi2::send(std::shared_ptr<KnxPacket> packet)
{
    getPort().send(std::move(packet));
}

void LocalDeviceManagementEmi2::send(knx::AbstractFormatter& telegram)
{
    send(TelegramExchange::toPacket(telegram));
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi2::wait(knx::AbstractFormatter& expected, const std::string& text,
                                                           connector::Connector& queue, unsigned long timeoutMs)
{
    // `expected` is filter and result in one: packets are read into it until one is valid.
    TelegramWaitPolicy policy(queue, expected);
    return TelegramExchange::await(policy, timeoutMs, text);
}

namespace {

/// Waits on the queue for the telegram `Expected` (carrying the PDU, for the data telegrams).
template <class Expected>
std::shared_ptr<KnxPacket> awaitTelegram(LocalDeviceManagementEmi2& ldm, connector::Connector& queue, const char* text,
                                         std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu = nullptr)
{
    // This object ends with the call, so an answer's content reaches the caller through the shared
    // PDU or the returned packet.
    Expected expected;
    // Decided at compile time, so the control telegrams need no setAPDUFormatter.
    if constexpr (std::is_base_of_v<knx::emi2::GenericTDataFrame, Expected>)
        expected.setAPDUFormatter(std::move(pdu));
    return ldm.wait(expected, text, queue, LocalDeviceManagementEmi2::AnswerTimeout);
}

} // namespace

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi2::wait_T_Connect_Con(connector::Connector& queue)
{
    return awaitTelegram<TConnectCon>(*this, queue, "T_Connect.con");
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi2::wait_T_Disconnect_Con(connector::Connector& queue)
{
    return awaitTelegram<TDisconnectCon>(*this, queue, "T_Disconnect.con");
}

std::shared_ptr<KnxPacket>
LocalDeviceManagementEmi2::wait_T_Data_Connected_Con(connector::Connector& queue,
                                                     std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu)
{
    return awaitTelegram<TDataConnectedCon>(*this, queue, "T_Data_Connected.con", std::move(pdu));
}

std::shared_ptr<KnxPacket>
LocalDeviceManagementEmi2::wait_T_Data_Connected_Ind(connector::Connector& queue,
                                                     std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu)
{
    return awaitTelegram<TDataConnectedInd>(*this, queue, "T_Data_Connected.ind", std::move(pdu));
}

void LocalDeviceManagementEmi2::send_T_Connect_Req()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    TConnectReq request;
    send(request);
    wait_T_Connect_Con(queue);
}

void LocalDeviceManagementEmi2::send_T_Disconnect_Req()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    TDisconnectReq request;
    send(request);
    wait_T_Disconnect_Con(queue);
}

void LocalDeviceManagementEmi2::send_T_Data_Connected_Req(std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    TDataConnectedReq request;
    // Passes a copy of the pointer, because the same PDU is needed again for the wait. The
    // confirmation is read into it, so a caller must not count on its request being unchanged
    // afterwards.
    request.setAPDUFormatter(pdu);
    send(request);
    wait_T_Data_Connected_Con(queue, std::move(pdu));
}

void LocalDeviceManagementEmi2::tryTDisconnect()
{
    try
    {
        // Only Poco exceptions are held back. Another type would leave this method and, when
        // called from the handler in connected(), replace the failure being reported there.
        send_T_Disconnect_Req();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), "Ignored: " + e.displayText());
    }
}

void LocalDeviceManagementEmi2::connected(const std::function<void()>& steps)
{
    // Outside the try: when connecting fails, the steps do not run and no disconnect is sent.
    send_T_Connect_Req();
    try
    {
        steps();
    }
    catch (...)
    {
        // The interface would otherwise keep the connection open after the failure.
        tryTDisconnect();
        // Passes on the step's own exception with its type; a failed disconnect has been logged by
        // then and does not hide it.
        throw;
    }
    // The steps have succeeded, so trouble while closing does not turn their result into a
    // failure.
    tryTDisconnect();
}

} // namespace tarvo::access
