#include "access/ip/tunneling/details/TunnelingConnector.h"

#include "access/core/AccessPortException.h"
#include "access/ip/details/KnxNetIpDatagram.h"
#include "access/ip/tunneling/details/DataAckBuilder.h"
#include "access/ip/tunneling/details/DataRequestBuilder.h"
#include "knx/KnxLayer.h"
#include "knx/KnxNetIpFrames.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.TunnelingConnector");
    return instance;
}

/// The KNX layer code that the tunnelling CRI carries for each layer a connection can ask for.
struct TunnelingLayer
{
    unsigned int layer;
    std::uint8_t criCode;
};

constexpr TunnelingLayer kTunnelingLayers[] = {
    {knx::KnxLayer::LinkLayer, 0x02},
    {knx::KnxLayer::Busmonitor, 0x80},
    {knx::KnxLayer::Raw, 0x04},
};

template <class Frame>
void writeConnectRequest(Frame& frame, const KnxNetIpConnector& connector, std::uint8_t layerCode,
                         std::vector<std::uint8_t>& bytes)
{
    connector.addOurHpai(frame.getBody().getControlEndpointHpai());
    connector.addOurHpai(frame.getBody().getDataEndpointHpai());
    frame.getBody().getCri().setKnxLayer(layerCode);
    frame.write(bytes);
}

} // namespace

TunnelingConnector::TunnelingConnector() : _layer(knx::KnxLayer::LinkLayer) {}

TunnelingConnector::~TunnelingConnector()
{
    try
    {
        close();
    }
    catch (...)
    {
        // The destructor ends the channel as far as it can.
    }
    stopWorkers();
}

void TunnelingConnector::open(const std::string& ourIpAddress, const std::string& remoteIpAddress, unsigned int layer)
{
    _layer.store(layer);
    KnxNetIpConnector::open(ourIpAddress, remoteIpAddress, DefaultPort, knx::HostProtocol{HostProtocolUdp}, false);
}

void TunnelingConnector::connectLogical(unsigned int layer)
{
    _layer.store(layer);
    connectLogical();
}

void TunnelingConnector::setLayer(unsigned int layer)
{
    const unsigned int previous = _layer.load();
    if (layer == previous)
        return;
    _layer.store(layer);
    if (!isLogicalConnected())
        return;
    try
    {
        disconnectLogical();
        connectLogical();
    }
    catch (...)
    {
        _layer.store(previous);
        routeEvent(EventConnectionTerminated);
        routeEvent(EventClosed);
        throw;
    }
}

std::uint8_t TunnelingConnector::convertToTunnelingKnxLayer(unsigned int layer)
{
    const auto entry = std::find_if(std::begin(kTunnelingLayers), std::end(kTunnelingLayers),
                                    [&](const TunnelingLayer& t) { return t.layer == layer; });
    if (entry == std::end(kTunnelingLayers))
        throw UnsupportedLayerException(std::to_string(layer));
    return entry->criCode;
}

std::uint16_t TunnelingConnector::getTunnelIndividualAddress() const
{
    const std::vector<std::uint8_t> crd = getCrd();
    try
    {
        knx::TunnelingCRD tunnelingCrd;
        tunnelingCrd.read(crd);
        if (tunnelingCrd.isValid())
            return tunnelingCrd.getIndividualAddress();
    }
    catch (const Poco::Exception&)
    {
        // An empty or short CRD holds no address.
    }
    throw AccessPortException("The tunnel individual address could not extract from the CRD", 0x1000);
}

void TunnelingConnector::buildConnectRequest(std::vector<std::uint8_t>& bytes)
{
    const std::uint8_t layerCode = convertToTunnelingKnxLayer(_layer.load());
    const std::uint16_t address = _requestedAddress.load();
    if (address != 0)
    {
        knx::ExtendedTunnelingConnectRequestFrame frame;
        frame.getBody().getCri().setIndividualAddress(address);
        writeConnectRequest(frame, *this, layerCode, bytes);
        return;
    }
    knx::TunnelingConnectRequestFrame frame;
    writeConnectRequest(frame, *this, layerCode, bytes);
}

void TunnelingConnector::buildDataRequest(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& telegram,
                                          std::uint8_t channelId, std::uint8_t sequenceCounter)
{
    knx::TunnelingRequestFrame frame;
    DataRequestBuilder::build(frame.getBody(), telegram, channelId, sequenceCounter);
    frame.write(bytes);
}

void TunnelingConnector::buildDataAck(std::vector<std::uint8_t>& bytes, std::uint8_t channelId,
                                      std::uint8_t sequenceCounter)
{
    knx::TunnelingAckFrame frame;
    DataAckBuilder::build(frame.getBody(), channelId, sequenceCounter);
    frame.write(bytes);
}

void TunnelingConnector::onRcvdTunnelingRequest(const std::vector<std::uint8_t>& bytes)
{
    knx::TunnelingRequestFrame frame;
    frame.read(bytes);
    if (!frame.isValid())
    {
        poco_warning(logger(), fmt::format("Rcvd invalid Tunneling Request {}", KnxNetIpDatagram::dump(bytes)));
        return;
    }
    const knx::ConnectionHeader& header = frame.getBody().getConnectionHeader();
    onRcvdDataRequest(std::move(frame.getBody().getTelegram()), header.getChannelId(), header.getSequenceCounter());
}

} // namespace tarvo::access
