#include "kernel/KernelManager.h"

#include "access/core/KnxPacket.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/TimeoutWatcher.h"
#include "connector/WaitPacket.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "knx/TransportLayerPdu.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <exception>
#include <iterator>

namespace tarvo::kernel {

namespace {

using Frame = knx::cemi::Frame;
using AnyTelegram = knx::cemi::TelegramView;
using LDataReq = knx::GenericTelegram<Frame, knx::cemi::LDataReq, true, true>;
using LDataCon = knx::GenericTelegram<Frame, knx::cemi::LDataCon, true, true>;

const std::vector<std::uint8_t>& bytesOf(const connector::Packet& packet)
{
    return packet.getBuffer();
}

/// Reads the bytes into the telegram; false when they cannot be read or do not form a valid one.
template <typename Telegram>
bool readValid(Telegram& telegram, const std::vector<std::uint8_t>& bytes)
{
    try
    {
        telegram.read(bytes);
        return telegram.isValid();
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

/// A valid telegram (any message code) carrying T_Disconnect to the address.
bool isDisconnectTo(const std::vector<std::uint8_t>& bytes, unsigned int address)
{
    AnyTelegram telegram;
    return readValid(telegram, bytes) && telegram.getTransportType() == Frame::T_Disconnect &&
           telegram.getDestAddress() == address;
}

bool isConfirmationTo(const std::vector<std::uint8_t>& bytes, unsigned int address, bool& negative)
{
    LDataCon confirmation;
    if (!readValid(confirmation, bytes) || confirmation.getDestAddress() != address)
        return false;
    negative = confirmation.getConfirmFlag() != 0;
    return true;
}

/// Waits in the private queue for the outcome of one telegram sent to the address and raises
/// what it means; returns on a positive L_Data.con.
/// Without a cancellation check each pass waits for the time left.
void waitForConfirm(connector::ScopedQueueConnectorRxQueue& queue, unsigned int address, unsigned int timeout,
                    const KernelManager::CancelCheck& cancelCheck)
{
    std::shared_ptr<connector::Packet> outcome;
    try
    {
        const auto isOutcome = [address](std::shared_ptr<connector::Packet> packet) {
            bool negative = false;
            const auto& bytes = bytesOf(*packet);
            return isDisconnectTo(bytes, address) || isConfirmationTo(bytes, address, negative);
        };
        outcome = connector::waitPacket(queue, timeout, isOutcome,
                                        cancelCheck ? KernelManager::CancelPollTimeout : timeout, cancelCheck);
    }
    catch (const Poco::TimeoutException&)
    {
        throw ConfirmTimeoutException(static_cast<int>(KernelErrorCodes::NoConfirm));
    }
    const auto& bytes = bytesOf(*outcome);
    if (isDisconnectTo(bytes, address))
    {
        AnyTelegram disconnect;
        disconnect.read(bytes);
        if (disconnect.getConfirmFlag() != 0)
            throw ConnectionFailedNoResponseException(static_cast<int>(KernelErrorCodes::ConnectionFailed));
        throw DisconnectedException(static_cast<int>(KernelErrorCodes::Disconnected));
    }
    bool negative = false;
    if (isConfirmationTo(bytes, address, negative) && negative)
        throw NegativeConfirmException(static_cast<int>(KernelErrorCodes::NoResponseFromDevice));
}

/// An L_Data.req with the telegram model's defaults, the transport service that `create` makes
/// (T_Connect, T_Disconnect) and the destination.
std::shared_ptr<access::KnxPacket> transportRequest(void (*create)(knx::AbstractFrame&), std::uint16_t destination)
{
    LDataReq request;
    request.setDefaults();
    create(request);
    request.setDestAddress(destination);
    return std::make_shared<access::KnxPacket>(request);
}

/// The failures of connected data after which the transport layer holds no record of the
/// connection that is this sender's to close: the layer has ended the connection itself
/// (Disconnected, ConnectionFailed), never made a record (NoMoreConnections), or refused the
/// telegram because another exchange on the connection waits (Rejected).
constexpr unsigned int LeftToTheLayer[] = {KernelErrorCodes::Disconnected, KernelErrorCodes::ConnectionFailed,
                                           KernelErrorCodes::NoMoreConnections, KernelErrorCodes::Rejected};

bool isLeftToTheLayer(const std::exception_ptr& failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const Poco::Exception& e)
    {
        return std::find(std::begin(LeftToTheLayer), std::end(LeftToTheLayer), static_cast<unsigned int>(e.code())) !=
               std::end(LeftToTheLayer);
    }
    catch (...)
    {
        return false;
    }
}

} // namespace

KernelManager::KernelManager() = default;

KernelManager::~KernelManager()
{
    try
    {
        stop();
    }
    catch (...)
    {
    }
}

void KernelManager::sendWithFlowControl(std::shared_ptr<access::KnxPacket> packet, unsigned int timeout)
{
    sendWithFlowControl(std::move(packet), timeout, CancelCheck());
}

void KernelManager::sendWithFlowControl(std::shared_ptr<access::KnxPacket> packet, unsigned int timeout,
                                        const CancelCheck& cancelCheck)
{
    if (!packet)
        throw Poco::NullPointerException("knxPacket");
    AnyTelegram telegram;
    telegram.read(bytesOf(*packet));
    const std::uint16_t destination = telegram.getDestAddress();
    if (telegram.getTransportType() != Frame::T_Data_Connected)
    {
        sendAndWait(std::move(packet), destination, timeout, cancelCheck);
        return;
    }

    // Whether the check ended the exchange: its sender gives the connection up, whatever the
    // transport layer has made of it so far.
    bool givenUp = false;
    CancelCheck check;
    if (cancelCheck)
    {
        check = [&cancelCheck, &givenUp] {
            try
            {
                cancelCheck();
            }
            catch (...)
            {
                givenUp = true;
                throw;
            }
        };
    }
    try
    {
        if (!isConnected(destination))
            openConnection(destination, check);
        sendAndWait(std::move(packet), destination, timeout, check);
    }
    catch (...)
    {
        const std::exception_ptr failure = std::current_exception();
        // Left as it is, the kernel transport layer's record would stay connecting or waiting for
        // the device's T_ACK and refuse the next telegram to the device until the layer's own
        // timers end it. The port's local transport layer ends its connections itself.
        if (givenUp || (!useTll() && !isLeftToTheLayer(failure)))
            forgetConnection(destination, cancelCheck);
        std::rethrow_exception(failure);
    }
}

void KernelManager::openConnection(std::uint16_t destination, const CancelCheck& cancelCheck)
{
    connector::ScopedQueueConnectorRxQueue queue(*this);
    sendCancellable(transportRequest(knx::create_T_Connect_PDU, destination), cancelCheck);
    try
    {
        waitForConfirm(queue, destination, ConnectConfirmTimeout, cancelCheck);
    }
    catch (const DisconnectedException&)
    {
        throw ConnectionFailedRejectedException(static_cast<int>(KernelErrorCodes::ConnectionFailed));
    }
    catch (const NegativeConfirmException&)
    {
        throw ConnectionFailedNoResponseException(static_cast<int>(KernelErrorCodes::ConnectionFailed));
    }
    // The kernel transport layer records its own connections.
    if (useTll())
        addConnection(destination);
}

void KernelManager::sendAndWait(std::shared_ptr<access::KnxPacket> packet, std::uint16_t destination,
                                unsigned int timeout, const CancelCheck& cancelCheck)
{
    connector::ScopedQueueConnectorRxQueue queue(*this);
    sendCancellable(std::move(packet), cancelCheck);
    waitForConfirm(queue, destination, timeout, cancelCheck);
}

void KernelManager::forgetConnection(std::uint16_t destination, const CancelCheck& cancelCheck)
{
    // Forgotten at once: the next connected telegram opens a new connection, whose T_Connect
    // the worker takes after this T_Disconnect.
    removeConnection(destination);
    const std::uint64_t removals = getRemovalCount(destination);
    try
    {
        post(transportRequest(knx::create_T_Disconnect_PDU, destination));
    }
    catch (const Poco::Exception&)
    {
        // Refused by a stack that no longer runs: its stop has closed the record.
        return;
    }
    // The port's local transport layer keeps its connections out of the kernel's sight.
    if (useTll())
        return;
    // The layer removes its record at the T_Disconnect request in any state (a record it had
    // to make for the request as well) before the request goes down to the port: the wait ends
    // with the record gone, however long the port then takes to send it.
    const connector::TimeoutWatcher watcher(DisconnectWaitTimeout);
    const auto slice = [&watcher] {
        return static_cast<long>(std::min<unsigned long>(connector::passTimeout(watcher), CancelPollTimeout));
    };
    while (!waitForRemoval(destination, removals, slice()))
    {
        // The worker is held up in a pass of another telegram: it takes the T_Disconnect before
        // the next telegram of the stack all the same.
        if (watcher.elapsed())
            return;
        if (cancelCheck)
            cancelCheck();
    }
}

} // namespace tarvo::kernel
