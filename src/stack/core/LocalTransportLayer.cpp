#include "stack/core/LocalTransportLayer.h"

#include "access/core/KnxPacket.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "utility/PerThread.h"

#include <array>

namespace tarvo::stack {

namespace {

using Telegram = knx::cemi::TelegramView;

constexpr std::uint8_t kTDataConnectedInd = 0x89;
constexpr std::uint8_t kTDataIndividualInd = 0x94;

enum class Peer
{
    Keep,
    Set,
    Clear
};

/// What becomes of a request of one transport type: the local transport-layer service, what
/// it does to the peer address, and whether anything goes to the interface.
struct Translation
{
    std::uint8_t request;
    Peer peer;
    bool goesDown;
};

/// From T_Data_Individual on: individual data, connected data, connect, disconnect. Other
/// transport types (group, broadcast, acknowledgements) are not translated.
constexpr unsigned int kFirstTranslated = knx::cemi::Frame::T_Data_Individual;
constexpr std::array<Translation, 4> kTranslations{{
    {0x4A, Peer::Set, true},    // T_Data_Individual.req
    {0x41, Peer::Keep, true},   // T_Data_Connected.req
    {0x43, Peer::Set, false},   // T_Connect.req
    {0x44, Peer::Clear, false}, // T_Disconnect.req
}};

const Translation* translationOf(unsigned int transportType)
{
    if (transportType < kFirstTranslated || transportType - kFirstTranslated >= kTranslations.size())
        return nullptr;
    return &kTranslations[transportType - kFirstTranslated];
}

/// One telegram per thread for the translations (never destroyed by the end of the process):
/// every request and indication of the port passes here, and a fresh telegram would allocate
/// its field list each time. A read overwrites every field.
Telegram& scratch()
{
    static utility::PerThread<Telegram> telegrams;
    return telegrams.get();
}

bool isKnx(const connector::Packet& packet)
{
    return packet.getProtocol() == access::KnxPacket::ProtocolName;
}

std::uint8_t messageCode(const std::vector<std::uint8_t>& bytes)
{
    knx::BaseTelegramFormatter code;
    code.read(bytes);
    return code.getMessageCode();
}

std::shared_ptr<access::KnxPacket> toPacket(Telegram& telegram)
{
    std::vector<std::uint8_t> bytes;
    telegram.write(bytes);
    return std::make_shared<access::KnxPacket>(bytes);
}

} // namespace

LocalTransportLayer::LocalTransportLayer(unsigned int layerId, KnxStack& stack) : KnxLayer(layerId, stack) {}

LocalTransportLayer::~LocalTransportLayer() = default;

void LocalTransportLayer::onDownFrame(std::shared_ptr<connector::Packet> packet)
{
    if (!isKnx(*packet) || messageCode(packet->getBuffer()) != knx::cemi::LDataReq)
    {
        toLowerLayer(std::move(packet));
        return;
    }

    Telegram& telegram = scratch();
    telegram.read(packet->getBuffer());
    const std::uint16_t destination = telegram.getDestAddress();
    const Translation* translation = translationOf(telegram.getTransportType());
    // The users above expect a confirmation of every request; the interface confirms only
    // what reaches it, so the confirmation is given here, before anything goes down.
    telegram.setMessageCode(knx::cemi::LDataCon);
    const std::shared_ptr<access::KnxPacket> confirmation = toPacket(telegram);

    std::shared_ptr<connector::Packet> down;
    if (translation == nullptr)
    {
        down = std::move(packet);
    }
    else
    {
        if (translation->peer != Peer::Keep)
            _peerAddress.exchange(translation->peer == Peer::Set ? destination : 0);
        if (translation->goesDown)
        {
            // The interface's transport layer keeps the connection: it takes the service
            // alone, with neither addresses nor transport control.
            telegram.setMessageCode(translation->request);
            telegram.setControl1(0);
            telegram.setControl2(0);
            telegram.setSrcAddress(0);
            telegram.setDestAddress(0);
            telegram.setTpci(0);
            down = toPacket(telegram);
        }
    }
    toUpperLayer(confirmation);
    if (down)
        toLowerLayer(std::move(down));
}

void LocalTransportLayer::onUpFrame(std::shared_ptr<connector::Packet> packet)
{
    const std::vector<std::uint8_t>& bytes = packet->getBuffer();
    const bool indication = isKnx(*packet) && !bytes.empty() &&
                            (bytes.front() == kTDataConnectedInd || bytes.front() == kTDataIndividualInd);
    if (!indication)
    {
        toUpperLayer(std::move(packet));
        return;
    }
    Telegram& telegram = scratch();
    telegram.read(bytes);
    const std::uint8_t numbered = bytes.front() == kTDataConnectedInd ? 1 : 0;
    telegram.setMessageCode(knx::cemi::LDataInd);
    telegram.setSrcAddress(_peerAddress.load());
    telegram.setAddressType(0);
    telegram.setTransportLayerFrameType(0);
    telegram.setNumberedFlag(numbered);
    toUpperLayer(toPacket(telegram));
}

} // namespace tarvo::stack
