/*
 * Moves KNX telegrams between the C interface and an access port: raw telegrams, group writes,
 * responses and reads, and a group read that waits for its answer. The group services build a
 * telegram, give it its value and destination, and hand it as a packet to the port's stack.
 * receive() takes telegrams from the port's queue, whereas readGroupObject() listens on the
 * receive signal through a GatedSlot and shares a GroupObjectWait with the handler. Both return
 * the telegram's length, or 0 after a failure, which VanticBoundary records.
 */
#include "VanticAccess.h"

#include "VanticAccessLogger.h"
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "connector/Packet.h"
#include "connector/ScopedConnectorSemaphore.h"
#include "connector/SlotGate.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "stack/core/AbstractStack.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <boost/signals2/connection.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using tarvo::access::KnxPort;

namespace {

// The telegrams of the group services: L_Data.req from the cEMI defaults, and the
// L_Data.ind that answers a group-object read.
using GroupRequest = tarvo::knx::GenericTelegram<tarvo::knx::cemi::Frame, tarvo::knx::cemi::LDataReq, false, true>;
using GroupWriteTelegram = tarvo::knx::GroupValue_Write_Scaffold<GroupRequest>;
using GroupResponseTelegram = tarvo::knx::GroupValue_Response_Scaffold<GroupRequest>;
using GroupReadTelegram = tarvo::knx::GroupValue_Read_Scaffold<GroupRequest>;
using GroupAnswerTelegram = tarvo::knx::GroupValue_Response_Scaffold<
    tarvo::knx::GenericTelegram<tarvo::knx::cemi::Frame, tarvo::knx::cemi::LDataInd, false, true>>;

/// Values of up to this many bits travel in the data bits of the APCI octet.
constexpr unsigned int CompressedValueBits = 6;
// The low six bits, (1 << 6) - 1 = 0x3F, so it has to change together with CompressedValueBits.
constexpr std::uint8_t CompressedValueMask = 0x3F;
/// A group value fills at most 254 octets after the APCI octet.
constexpr unsigned int MaxGroupValueOctets = 254;

/// Logs the overflow of a received telegram with both lengths and throws the buffer-overflow
/// failure of the operation.
[[noreturn]] void throwBufferOverflow(const char* operation, std::size_t telegramLength, unsigned int bufferSize)
{
    poco_error(vanticAccessLogger(), fmt::format("{} Buffer Overflow :: Telegram Length: {} Buffer Length: {}", operation,
                                     telegramLength, bufferSize));
    throw tarvo::access::AccessPortException(fmt::format("{}: Buffer Overflow", operation));
}

/// A slot connected to a signal through a gate: once the guard is gone the function runs on
/// no other thread and is never called again (a signals2 disconnect alone does not wait).
class GatedSlot
{
public:
    template <typename Signal, typename Function>
    GatedSlot(Signal& signal, Function function)
    {
        // The connected lambda owns a share of the gate and holds no pointer to the guard, so an
        // emission that still has the slot after the guard is gone finds a live gate. Its
        // arguments are copies, which may be moved into the function without touching the
        // emitter's objects.
        _connection = signal.connect([gate = _gate, function](auto... arguments) {
            gate->call([&] { function(std::move(arguments)...); });
        });
    }
    // Disconnecting first keeps later emissions away; closing the gate then deals with one already
    // under way. Whatever the function refers to must outlive the guard.
    ~GatedSlot()
    {
        _connection.disconnect();
        _gate->close();
    }
    GatedSlot(const GatedSlot&) = delete;
    GatedSlot& operator=(const GatedSlot&) = delete;

private:
    std::shared_ptr<tarvo::connector::SlotGate> _gate = std::make_shared<tarvo::connector::SlotGate>();
    boost::signals2::scoped_connection _connection;
};

} // namespace

int VanticAccess::send(const unsigned char* telegram, unsigned int length)
{
    return onOpenPort([=](KnxPort& port) {
        checkTelegramPointer(telegram, length);
        // The octets are copied into the packet, so the caller's memory is not needed once the
        // call returns. The pointer check has to come first because the copy reads the memory.
        port.send(std::make_shared<tarvo::access::KnxPacket>(std::vector<std::uint8_t>(telegram, telegram + length)));
    });
}

int VanticAccess::enableReceiveQueue(bool enable)
{
    return onOpenPort([=](KnxPort& port) { port.enableRxQueue(enable); });
}

// Waits up to timeout milliseconds for a queued telegram, copies it whole into buffer and returns
// its length in octets. Every failure, a timeout included, gives 0 and leaves its code in
// VanticError.
int VanticAccess::receive(unsigned char* buffer, unsigned int bufferSize, unsigned int timeout)
{
    return VanticBoundary::value(0, [=] {
        const HeldPort held{getAccessPort()};
        getOpenPort(held.port);
        // Checked before anything is taken, so a call with a null buffer does not cost the queue a
        // telegram.
        VanticBoundary::checkPointer(buffer, "buffer");
        // One look-and-take under the queue's lock: a telegram too long for the buffer stays
        // first, for a call with a larger one.
        std::size_t refusedLength = 0;
        // Notes the length even when it refuses, because a refused packet is not handed back and
        // the error report needs the number.
        const auto fits = [&](const tarvo::connector::Packet& packet) {
            refusedLength = packet.getBuffer().size();
            return refusedLength <= bufferSize;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        std::shared_ptr<tarvo::connector::Packet> packet;
        for (;;)
        {
            // Worked out anew in each pass so that early wake-ups do not lengthen the wait: with a
            // timeout of 500, a pass that ends after 200 ms is followed by one of about 300 ms.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            try
            {
                // The remaining time can be negative once the deadline has passed, hence the floor
                // of 0, which still gives the queue one look.
                packet = held.port->waitReceiveIf(std::max<long>(0, static_cast<long>(left.count())), fits);
            }
            catch (const Poco::TimeoutException&)
            {
                // A wake-up taken by another receiver ends a pass early, not the wait.
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                // The boundary turns this into TARVO_ERROR_TIMEOUT and a result of 0.
                throw;
            }
            // No exception and no packet means that fits() turned the telegram down, so
            // refusedLength holds its length.
            if (!packet)
                throwBufferOverflow("Receive", refusedLength, bufferSize);
            break;
        }
        const auto telegram = tarvo::access::KnxPacket::convert(packet, true);
        const std::vector<std::uint8_t>& bytes = telegram->getBuffer();
        std::copy(bytes.begin(), bytes.end(), buffer);
        return static_cast<int>(bytes.size());
    });
}

int VanticAccess::groupValueWrite(unsigned short groupAddress, const unsigned char* value, unsigned int lengthInBits)
{
    return onOpenPort([=](KnxPort& port) {
        GroupWriteTelegram telegram;
        sendGroupValue(port, telegram, groupAddress, value, lengthInBits);
    });
}

int VanticAccess::groupValueResponse(unsigned short groupAddress, const unsigned char* value,
                                     unsigned int lengthInBits)
{
    return onOpenPort([=](KnxPort& port) {
        GroupResponseTelegram telegram;
        sendGroupValue(port, telegram, groupAddress, value, lengthInBits);
    });
}

// Sends the request and returns no value; readGroupObject() is the call that waits for the answer.
int VanticAccess::groupValueRead(unsigned short groupAddress)
{
    return onOpenPort([=](KnxPort& port) {
        GroupReadTelegram telegram;
        sendTelegramAndWait(port, telegram, groupAddress);
    });
}

// Shared by write and response, which differ only in the telegram type. The template is defined in
// this source file, so a call from another one would have no definition to instantiate.
template <typename Telegram>
void VanticAccess::sendGroupValue(KnxPort& port, Telegram& telegram, unsigned short groupAddress,
                                  const unsigned char* value, unsigned int lengthInBits)
{
    const unsigned int octets = lengthInBits / 8;
    // 2032 bits make 254 octets and pass; 2040 bits make 255 and throw. The length is tested
    // before the pointer, so an overlong value is reported as such even when value is null.
    if (octets > MaxGroupValueOctets)
        throw Poco::RangeException(
            fmt::format("A group value of {} bits is longer than {} octets", lengthInBits, MaxGroupValueOctets));
    VanticBoundary::checkPointer(value, "value");
    // With a length of 6 and a first octet of 0xC5, the mask leaves 0x05 for the data bits. With a
    // length of 16, value[0] and value[1] become the payload.
    if (lengthInBits <= CompressedValueBits)
        telegram.setDataByte(value[0] & CompressedValueMask);
    else
        telegram.getPayload().setBuffer(std::vector<std::uint8_t>(value, value + octets));
    sendTelegramAndWait(port, telegram, groupAddress);
}

void VanticAccess::sendTelegramAndWait(KnxPort& port, tarvo::knx::AbstractFrame& telegram, unsigned short destination)
{
    // The packet is made from the telegram, so the destination must be set before that.
    telegram.setDestAddress(destination);
    auto packet = std::make_shared<tarvo::access::KnxPacket>(telegram);
    // Constructed before the send and destroyed when the function is left, also by an exception,
    // so it spans the whole hand-over to the stack.
    const tarvo::connector::ScopedConnectorSemaphore count(port);
    port.getStack()->send(std::move(packet));
}

// What readGroupObject() and its signal handler share. It lives on the reader's stack; mutex
// guards answer, while groupAddress is constant and needs no lock.
struct VanticAccess::GroupObjectWait
{
    explicit GroupObjectWait(unsigned short address)
        : groupAddress(address)
    {
    }

    const unsigned short groupAddress;
    // Stays set until a wait consumes it, so an answer that arrives before tryWait() begins still
    // ends the wait.
    Poco::Event answered{Poco::Event::EVENT_AUTORESET};
    std::mutex mutex;
    std::shared_ptr<tarvo::access::KnxPacket> answer;
};

// Sends a group read and copies the whole answering telegram, not just its value, into buffer. No
// answer in time gives 0 without a recorded error; a failure also gives 0 but is recorded.
int VanticAccess::readGroupObject(unsigned short groupAddress, unsigned char* buffer, unsigned int bufferSize,
                                  unsigned int timeout)
{
    return VanticBoundary::value(0, [=] {
        const HeldPort held{getAccessPort()};
        getOpenPort(held.port);
        VanticBoundary::checkPointer(buffer, "buffer");
        // Declared outside the slot's block because the handler refers to it: the slot must be
        // gone before this object is.
        GroupObjectWait wait(groupAddress);
        {
            // Connected before the request leaves, so that a quick answer is not missed.
            const GatedSlot slot(held.port->getPacketSignalRx(),
                                 [&wait](const std::shared_ptr<tarvo::connector::Packet>& packet) {
                                     onGroupObjectResponse(packet, wait);
                                 });
            GroupReadTelegram request;
            request.setDestAddress(groupAddress);
            auto packet = std::make_shared<tarvo::access::KnxPacket>(request);
            {
                // The mutex covers the send alone, so it is free again during the wait.
                Poco::FastMutex::ScopedLock lock(_portMutex);
                held.port->getStack()->send(std::move(packet));
            }
            // The result is not needed: the answer itself is looked at once the slot is gone, so
            // one that arrives just after the timeout still counts.
            wait.answered.tryWait(static_cast<long>(timeout));
        }
        std::shared_ptr<tarvo::access::KnxPacket> answer;
        {
            std::lock_guard<std::mutex> lock(wait.mutex);
            answer = std::move(wait.answer);
        }
        if (!answer)
            return 0;
        const std::vector<std::uint8_t>& bytes = answer->getBuffer();
        // The answer is not kept for a later call; after an overflow a new read has to be sent.
        if (bytes.size() > bufferSize)
            throwBufferOverflow("ReadGroupObject", bytes.size(), bufferSize);
        std::copy(bytes.begin(), bytes.end(), buffer);
        return static_cast<int>(bytes.size());
    });
}

// Runs for each packet the signal delivers while the slot is connected. Packets that do not match
// are ignored, and exceptions are dropped so that none reaches the signal's emitter. If several
// answers match, the latest replaces the earlier ones.
void VanticAccess::onGroupObjectResponse(const std::shared_ptr<tarvo::connector::Packet>& packet,
                                         GroupObjectWait& wait) noexcept
{
    VanticBoundary::silent([&] {
        const auto telegram = tarvo::access::KnxPacket::convert(packet);
        if (!telegram)
            return;
        GroupAnswerTelegram answer;
        answer.read(telegram->getBuffer());
        // isValid() asks for the message code and the APCI too; the source is not compared.
        if (!answer.isValid() || answer.getDestAddress() != wait.groupAddress)
            return;
        {
            // Stored before the event is set, so a reader woken by the event finds the answer.
            std::lock_guard<std::mutex> lock(wait.mutex);
            wait.answer = telegram;
        }
        wait.answered.set();
    });
}
