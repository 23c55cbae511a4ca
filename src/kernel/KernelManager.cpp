#include "kernel/KernelManager.h"

#include "access/core/KnxPacket.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "knx/TransportLayerPdu.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"

#include <Poco/Exception.h>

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

/// Ends the connection to the destination, whatever state it is in, without waiting for the
/// worker: a sender that gives up must not wait behind a port that does not answer. A failure
/// of that leaves it to the transport layer's timers.
void disconnect(ProtocolStack& stack, std::uint16_t destination) noexcept
{
    try
    {
        // Forgotten at once: the next connected telegram opens a new connection, whose
        // T_Connect the worker takes after this T_Disconnect.
        stack.removeConnection(destination);
        stack.post(transportRequest(knx::create_T_Disconnect_PDU, destination));
    }
    catch (...)
    {
        // The stack's send has logged a failure of its own.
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
    const bool connected = telegram.getTransportType() == Frame::T_Data_Connected;

    CancelCheck check = cancelCheck;
    if (cancelCheck && connected)
    {
        check = [this, &cancelCheck, destination] {
            try
            {
                cancelCheck();
            }
            catch (...)
            {
                disconnect(*this, destination);
                throw;
            }
        };
    }

    if (connected && !isConnected(destination))
    {
        connector::ScopedQueueConnectorRxQueue queue(*this);
        sendCancellable(transportRequest(knx::create_T_Connect_PDU, destination), check);
        try
        {
            waitForConfirm(queue, destination, ConnectConfirmTimeout, check);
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

    connector::ScopedQueueConnectorRxQueue queue(*this);
    sendCancellable(std::move(packet), check);
    waitForConfirm(queue, destination, timeout, check);
}

} // namespace tarvo::kernel
