/*
 * Implements the tunnelling side of a KNXnet/IP connector: it builds connect, data and
 * acknowledgement frames, takes in tunnelling and feature requests, and reads or writes interface
 * features. The requested layer and individual address are kept in atomics and read when a connect
 * request is built, so a change takes effect with the next connect. Feature calls share the send
 * sequence counter with other data frames through the transport layer, and received feature frames
 * share the receive counter with tunnelling requests.
 */
#include "access/ip/tunneling/details/TunnelingConnector.h"

#include "access/core/AccessPortException.h"
#include "access/core/ExceptionBuilder.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/details/KnxNetIpTelegramWaitPolicy.h"
#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"
#include "access/ip/tunneling/details/DataAckBuilder.h"
#include "access/ip/tunneling/details/DataRequestBuilder.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "knx/KnxLayer.h"
#include "knx/KnxNetIpFrames.h"
#include "utility/ScopedSemaphore.h"

#include <Poco/Logger.h>
#include <Poco/Timespan.h>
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

constexpr std::uint16_t kFeatureGet = 0x0422;
constexpr std::uint16_t kFeatureResponse = 0x0423;
constexpr std::uint16_t kFeatureSet = 0x0424;

// Rows are matched by equality, so a mask combining two layers finds none. A new layer needs a row
// here before a connect request can carry it.
constexpr TunnelingLayer kTunnelingLayers[] = {
    {knx::KnxLayer::LinkLayer, 0x02},
    {knx::KnxLayer::Busmonitor, 0x80},
    {knx::KnxLayer::Raw, 0x04},
};

// A template because the plain and the extended request are separate frame types that offer the
// same accessors. Fields specific to one type must be set before the call, since it ends by
// writing the octets.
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
        // An exception leaving a destructor would end the process, hence the catch-all.
        close();
    }
    catch (...)
    {
        // The destructor ends the channel as far as it can.
    }
    // Placed after the handler so that it also runs when close() threw, and in this destructor so
    // that the workers end while this class's members and overrides still exist.
    stopWorkers();
}

void TunnelingConnector::open(const std::string& ourIpAddress, const std::string& remoteIpAddress, unsigned int layer)
{
    // Stored before the base class opens, because buildConnectRequest takes the layer from this
    // member and not from an argument.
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
    // A layer no connect request can carry (a mask of several, say) is refused before the
    // standing connection is ended for it.
    if (isLogicalConnected())
        convertToTunnelingKnxLayer(layer);
    // Without a logical connection the value is only remembered, unchecked; an unsupported layer
    // then fails when the connect request is built. With one, it must be stored before the
    // reconnect below, which reads it.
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
        // Whether the disconnect or the new connect failed, the former layer is put back so that a
        // later connect asks for it again. The events report the lost connection before the caller
        // gets the exception.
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
        // A CRD that cannot be read and one that reads as invalid both end in the exception at the
        // bottom.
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
    // Converted first, so an unsupported layer throws before any octet is written.
    const std::uint8_t layerCode = convertToTunnelingKnxLayer(_layer.load());
    const std::uint16_t address = _requestedAddress.load();
    // Address 0 means that none was requested, and the plain request goes out. Any other value
    // needs the extended request, whose CRI has room for it.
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
    DataRequestBuilder::write<knx::TunnelingRequestFrame>(bytes, telegram, channelId, sequenceCounter);
}

void TunnelingConnector::buildDataAck(std::vector<std::uint8_t>& bytes, std::uint8_t channelId,
                                      std::uint8_t sequenceCounter)
{
    DataAckBuilder::write<knx::TunnelingAckFrame>(bytes, channelId, sequenceCounter);
}

void TunnelingConnector::onRcvdTunnelingRequest(const std::vector<std::uint8_t>& bytes)
{
    knx::TunnelingRequestFrame frame;
    // A refused request is only logged; nothing is thrown back to the receiving side.
    if (!deliverDataRequest(frame, frame.getBody(), bytes))
    {
        poco_warning(logger(), fmt::format("Rcvd invalid Tunneling Request {}", receivedDump(bytes)));
    }
}

void TunnelingConnector::onRcvdTunnelingFeature(const std::vector<std::uint8_t>& bytes)
{
    const frame::knxnetip::KnxNetIpFrame frame(bytes);
    const frame::knxnetip::TunnelingFeatureBody body(frame.getBody());
    const frame::knxnetip::ConnectionHeader header = body.getConnectionHeader();
    if (!isOwnChannel(header.getCommunicationChannelId()))
    {
        poco_warning(logger(), "Received Tunneling feature with invalid channel id");
        return;
    }
    // Over TCP the frame is neither acknowledged nor counted, so the receive counter stays
    // untouched.
    if (isTcp())
        return;
    // Feature frames share the receive counter with tunnelling requests; the frame itself is
    // not delivered again.
    const std::uint8_t counter = header.getSequenceCounter();
    // The two flags are applied independently, so a frame can be acknowledged without moving the
    // counter. The acknowledgement repeats the counter of the received frame, not the connector's
    // own.
    const SequenceRule& rule = receiveSequenceRule(counter);
    if (rule.acknowledge)
        sendDataAck(counter);
    if (rule.advance)
        advanceReceiveSequenceCounter();
}

void TunnelingConnector::sendFeatureService(std::uint16_t serviceType, frame::knxnetip::TunnelingFeatureBody& body,
                                            frame::knxnetip::KnxNetIpFrame& response)
{
    // Opened before the send and outside the semaphore block: the response may arrive while
    // sendDataFrame is still waiting for its acknowledgement, and it then stays queued for the
    // wait below.
    connector::ScopedQueueConnectorRxQueue queue(*this);
    {
        // Held from reading the counter until sendDataFrame has advanced it, and released before
        // the wait for the response, so that other control or data exchanges are not blocked for
        // that time.
        utility::ScopedSemaphore control(getControlSemaphore());
        const auto transport = requireTransportLayer();
        frame::knxnetip::ConnectionHeader header = body.getConnectionHeader();
        header.setCommunicationChannelId(getChannelId());
        // Must equal the counter that sendDataFrame loads for its acknowledgement check. With 7 in
        // the header, the acknowledgement must carry 7, and the next data frame gets 8.
        header.setSequenceCounter(transport->getSendSequenceCounter());
        const frame::knxnetip::KnxNetIpFrame request(knx::ServiceType{serviceType}, body);
        transport->sendDataFrame(request.getVector(), getChannelId());
    }
    // Matches on the service type alone; which feature was answered is checked after the wait.
    KnxNetIpTelegramWaitPolicy policy(queue, response, kFeatureResponse);
    try
    {
        connector::waitPacketWithPolicy<KnxNetIpPacket>(policy,
                                                        static_cast<unsigned long>(getTimeouts().featureResponse));
    }
    catch (const Poco::TimeoutException&)
    {
        // Translates only a time-out of the response. Failures of the send or its acknowledgement
        // arise outside this try block and reach the caller unchanged.
        throw TelegramTimeoutException("TUNNELLING_FEATURE_RESPONSE");
    }
    const frame::knxnetip::TunnelingFeatureBody answer(response.getBody());
    // A response for another feature ends the call with an exception; the wait is not resumed for
    // a later one.
    if (answer.getFeatureIdentifier() != body.getFeatureIdentifier())
        throw InvalidTelegramException("Unexpected Feature Response");
}

void TunnelingConnector::setFeature(knx::InterfaceFeatures feature, const std::vector<std::uint8_t>& value)
{
    // The body is sized from the value before it is filled: a value of two octets gives a body of
    // eight.
    frame::knxnetip::TunnelingFeatureBody body(value.size() + 6);
    body.setFeatureIdentifier(static_cast<std::uint8_t>(feature));
    body.setFeatureValue(value);
    frame::knxnetip::KnxNetIpFrame response;
    sendFeatureService(kFeatureSet, body, response);
    // The response has passed the identifier check by now, so this code belongs to the feature
    // just written.
    const std::uint8_t returnCode = frame::knxnetip::TunnelingFeatureBody(response.getBody()).getReturnCode();
    if (returnCode != 0x00)
        ExceptionBuilder::throwNegativeResponseException(
            knx::ReturnCode{returnCode}, fmt::format("Write feature failed ({})", knx::getDescription(feature)));
}

std::vector<std::uint8_t> TunnelingConnector::getFeature(knx::InterfaceFeatures feature)
{
    frame::knxnetip::TunnelingFeatureBody body;
    body.setFeatureIdentifier(static_cast<std::uint8_t>(feature));
    frame::knxnetip::KnxNetIpFrame response;
    sendFeatureService(kFeatureGet, body, response);
    const frame::knxnetip::TunnelingFeatureBody answer(response.getBody());
    // Checked before the value is taken, so a refused read never returns octets as if they were
    // the feature's value. Unlike setFeature, a refusal is reported here as
    // InvalidTelegramException.
    if (answer.getReturnCode() != 0x00)
        throw InvalidTelegramException(fmt::format("Read feature failed ({}): {}", knx::getDescription(feature),
                                                   knx::getDescription(knx::ReturnCode{answer.getReturnCode()})));
    return answer.getFeatureValue();
}

} // namespace tarvo::access
