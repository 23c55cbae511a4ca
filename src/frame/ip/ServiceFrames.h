#pragma once

// The fourteen service frames of the decode-only KNXnet/IP model. Each declares its body once,
// as entries (key, kind, place); its accessors, property form and service checks follow from them.

#include "frame/ip/ServiceFrame.h"

#include <vector>

/// getEntry(copy) / setEntry(structure): the structure of type Type at the place of Entry.
#define TARVO_IP_STRUCTURE_ACCESSORS(Entry, Type)                                                                      \
    Type get##Entry(bool copy) const { return this->template structure<Type>(this->indexOf(Entry.place), copy); }     \
    void set##Entry(const Type& structure) { this->setStructure(this->indexOf(Entry.place), structure); }

/// index() (the structure's octet index), then the structure accessors.
#define TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(Entry, index, Type)                                                       \
    unsigned index() const { return this->indexOf(Entry.place); }                                                     \
    TARVO_IP_STRUCTURE_ACCESSORS(Entry, Type)

/// getEntry() / setEntry(value): the octet at the place of Entry; a write at or past the end of
/// the frame throws OutOfBoundsException instead of growing it.
#define TARVO_IP_OCTET_ACCESSORS(Entry)                                                                                \
    std::uint8_t get##Entry() const { return this->get(this->indexOf(Entry.place)); }                                 \
    void set##Entry(std::uint8_t value) { this->set(this->indexOf(Entry.place), value); }

namespace tarvo::frame::ip {

/// Search and description requests: the discovery endpoint at the body index.
template <class Derived>
class EndpointRequest : public ServiceFrameOf<Derived>
{
public:
    static constexpr BodyEntry DiscoveryEndpoint{"discovery_endpoint", EntryKind::Hpai, {0, 0}};
    static constexpr BodyEntry Entries[] = {DiscoveryEndpoint};

    using ServiceFrameOf<Derived>::ServiceFrameOf;
    EndpointRequest() = default;
    /// The default octets with the discovery endpoint set.
    explicit EndpointRequest(const HPAI& discoveryEndpoint) { setDiscoveryEndpoint(discoveryEndpoint); }

    TARVO_IP_STRUCTURE_ACCESSORS(DiscoveryEndpoint, HPAI)
};

class SearchRequest final : public EndpointRequest<SearchRequest>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("SearchRequest", 0x0201, DefaultBody::None, Entries);

    using EndpointRequest::EndpointRequest;
};

class DescriptionRequest final : public EndpointRequest<DescriptionRequest>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("DescriptionRequest", 0x0203, DefaultBody::None, Entries);

    using EndpointRequest::EndpointRequest;
};

/// The control endpoint at the body index, the device hardware behind it, then the supported
/// service families.
class SearchResponse final : public ServiceFrameOf<SearchResponse>
{
public:
    static constexpr BodyEntry ControlEndpoint{"control_endpoint", EntryKind::Hpai, {0, 0}};
    static constexpr BodyEntry DeviceHardware{"device_hardware", EntryKind::Dib, {0, 1}};
    static constexpr BodyEntry SupportedServiceFamilies{"supported_service_families", EntryKind::Dib, {0, 2}};
    static constexpr BodyEntry Entries[] = {ControlEndpoint, DeviceHardware, SupportedServiceFamilies};
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("SearchResponse", 0x0202, DefaultBody::None, Entries);

    using ServiceFrameOf::ServiceFrameOf;
    SearchResponse() = default;
    /// The default octets with control endpoint, device hardware and families set in this order.
    SearchResponse(const HPAI& controlEndpoint, const DIB& deviceHardware, const DIB& supportedServiceFamilies);

    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(ControlEndpoint, controlEndpointIndex, HPAI)
    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(DeviceHardware, deviceHardwareIndex, DIB)
    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(SupportedServiceFamilies, supportedServiceFamiliesIndex, DIB)
    /// A SupportedServicesDIB of the families' octets; Poco::RangeException for more than 126 octets' worth.
    void setSupportedServiceFamilies(const std::vector<ServiceFamily>& families)
    {
        setServiceFamilies(supportedServiceFamiliesIndex(), families);
    }
};

/// The device hardware at the body index, the supported service families behind it, then other
/// device information, which is located but never read.
class DescriptionResponse final : public ServiceFrameOf<DescriptionResponse>
{
public:
    static constexpr BodyEntry DeviceHardware{"device_hardware", EntryKind::Dib, {0, 0}};
    static constexpr BodyEntry SupportedServiceFamilies{"supported_service_families", EntryKind::Dib, {0, 1}};
    static constexpr BodyEntry OtherDeviceInformation{"other_device_information", EntryKind::NotSupported, {0, 2}};
    static constexpr BodyEntry Entries[] = {DeviceHardware, SupportedServiceFamilies, OtherDeviceInformation};
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("DescriptionResponse", 0x0204, DefaultBody::None, Entries);

    using ServiceFrameOf::ServiceFrameOf;

    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(DeviceHardware, deviceHardwareIndex, DIB)
    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(SupportedServiceFamilies, supportedServiceFamiliesIndex, DIB)
    /// As SearchResponse's.
    void setSupportedServiceFamilies(const std::vector<ServiceFamily>& families)
    {
        setServiceFamilies(supportedServiceFamiliesIndex(), families);
    }
    unsigned otherDeviceInformationIndex() const { return indexOf(OtherDeviceInformation.place); }
    /// Always throws the not-supported exception (a Poco::Exception of code 0, empty message).
    DIB getOtherDeviceInformation(bool copy) const;
    /// Always throws the not-supported exception.
    void setOtherDeviceInformation(const DIB& information);
};

/// The control endpoint, the data endpoint, then the connection request information.
class ConnectRequest final : public ServiceFrameOf<ConnectRequest>
{
public:
    static constexpr BodyEntry ControlEndpoint{"control_endpoint", EntryKind::Hpai, {0, 0}};
    static constexpr BodyEntry DataEndpoint{"data_endpoint", EntryKind::Hpai, {0, 1}};
    static constexpr BodyEntry ConnectionRequestInformation{"connection_request_information", EntryKind::Cri,
                                                            {0, 2}};
    static constexpr BodyEntry Entries[] = {ControlEndpoint, DataEndpoint, ConnectionRequestInformation};
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("ConnectRequest", 0x0205, DefaultBody::None, Entries);

    using ServiceFrameOf::ServiceFrameOf;

    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(ControlEndpoint, controlEndpointIndex, HPAI)
    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(DataEndpoint, dataEndpointIndex, HPAI)
    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(ConnectionRequestInformation, connectionRequestInformationIndex, CRI)
};

/// Frames that open with the communication channel id at the body index.
template <class Derived>
class ChannelFrame : public ServiceFrameOf<Derived>
{
public:
    static constexpr BodyEntry CommunicationChannelID{"communication_channel_id", EntryKind::Octet, {0, 0}};

    using ServiceFrameOf<Derived>::ServiceFrameOf;

    TARVO_IP_OCTET_ACCESSORS(CommunicationChannelID)
};

/// Connection-state and disconnect requests: the channel id, an octet without accessor, then the
/// control endpoint.
template <class Derived>
class ChannelRequest : public ChannelFrame<Derived>
{
public:
    static constexpr BodyEntry ControlEndpoint{"control_endpoint", EntryKind::Hpai, {2, 0}};
    static constexpr BodyEntry Entries[] = {ChannelFrame<Derived>::CommunicationChannelID, ControlEndpoint};

    using ChannelFrame<Derived>::ChannelFrame;

    TARVO_IP_STRUCTURE_ACCESSORS(ControlEndpoint, HPAI)
};

/// Connect, connection-state and disconnect responses: the channel id and the status.
template <class Derived>
class ChannelResponse : public ChannelFrame<Derived>
{
public:
    static constexpr BodyEntry Status{"status", EntryKind::Octet, {1, 0}};
    static constexpr BodyEntry Entries[] = {ChannelFrame<Derived>::CommunicationChannelID, Status};

    using ChannelFrame<Derived>::ChannelFrame;

    TARVO_IP_OCTET_ACCESSORS(Status)
};

/// The channel id and status, then the data endpoint and the connection response data block.
class ConnectResponse final : public ChannelResponse<ConnectResponse>
{
public:
    static constexpr BodyEntry DataEndpoint{"data_endpoint", EntryKind::Hpai, {2, 0}};
    static constexpr BodyEntry ConnectionResponseDataBlock{"connection_response_data_block", EntryKind::Crd, {2, 1}};
    static constexpr BodyEntry Entries[] = {CommunicationChannelID, Status, DataEndpoint, ConnectionResponseDataBlock};
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("ConnectResponse", 0x0206, DefaultBody::ChannelOctets, Entries);

    using ChannelResponse::ChannelResponse;

    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(DataEndpoint, dataEndpointIndex, HPAI)
    TARVO_IP_INDEXED_STRUCTURE_ACCESSORS(ConnectionResponseDataBlock, connectionResponseDataBlockIndex, CRD)
};

class ConnectionStateRequest final : public ChannelRequest<ConnectionStateRequest>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("ConnectionStateRequest", 0x0207, DefaultBody::ChannelOctets, Entries);

    using ChannelRequest::ChannelRequest;
};

class ConnectionStateResponse final : public ChannelResponse<ConnectionStateResponse>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("ConnectionStateResponse", 0x0208, DefaultBody::ChannelOctets, Entries);

    using ChannelResponse::ChannelResponse;
};

class DisconnectRequest final : public ChannelRequest<DisconnectRequest>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("DisconnectRequest", 0x0209, DefaultBody::ChannelOctets, Entries);

    using ChannelRequest::ChannelRequest;
};

class DisconnectResponse final : public ChannelResponse<DisconnectResponse>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("DisconnectResponse", 0x020A, DefaultBody::ChannelOctets, Entries);

    using ChannelResponse::ChannelResponse;
};

/// Acknowledges of tunnelling and device configuration: the connection header at the body index.
template <class Derived>
class DataAck : public ServiceFrameOf<Derived>
{
public:
    static constexpr BodyEntry ConnectionHeaderEntry{"connection_header", EntryKind::ConnectionHeader, {0, 0}};
    static constexpr BodyEntry Entries[] = {ConnectionHeaderEntry};

    using ServiceFrameOf<Derived>::ServiceFrameOf;

    ConnectionHeader getConnectionHeader(bool copy) const
    {
        return this->template structure<ConnectionHeader>(this->indexOf(ConnectionHeaderEntry.place), copy);
    }
    void setConnectionHeader(const ConnectionHeader& header)
    {
        this->setStructure(this->indexOf(ConnectionHeaderEntry.place), header);
    }
};

/// Tunnelling and device-configuration requests: the connection header, then the carried cEMI
/// message, every octet behind the connection header to the end of the frame. Their property
/// form holds the cEMI message's own keys, as the cEMI dispatch renders them, besides their own.
template <class Derived>
class DataRequest : public DataAck<Derived>
{
public:
    static constexpr BodyEntry Data{"data", EntryKind::Data, {0, 1}};
    static constexpr BodyEntry Entries[] = {DataAck<Derived>::ConnectionHeaderEntry, Data};

    using DataAck<Derived>::DataAck;

    /// The body index plus the connection header's structure length.
    unsigned dataIndex() const { return this->indexOf(Data.place); }
    /// Every octet from dataIndex() to the end, copied or viewed; empty when the frame ends
    /// there, OutOfBoundsException when dataIndex() lies past the end.
    Buffer getData(bool copy) const { return this->tailFrom(dataIndex(), copy); }
    /// setStructure at dataIndex(): overwrites and grows, never shrinks.
    void setData(const Buffer& data) { this->setStructure(dataIndex(), data); }
};

class DeviceConfigurationRequest final : public DataRequest<DeviceConfigurationRequest>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("DeviceConfigurationRequest", 0x0310, DefaultBody::ConnectionHeader, Entries);

    using DataRequest::DataRequest;
};

class DeviceConfigurationAck final : public DataAck<DeviceConfigurationAck>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("DeviceConfigurationAck", 0x0311, DefaultBody::ConnectionHeader, Entries);

    using DataAck::DataAck;
};

class TunnellingRequest final : public DataRequest<TunnellingRequest>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("TunnellingRequest", 0x0420, DefaultBody::ConnectionHeader, Entries);

    using DataRequest::DataRequest;
};

class TunnellingAck final : public DataAck<TunnellingAck>
{
public:
    static constexpr ServiceDescriptor Descriptor =
        serviceDescriptor("TunnellingAck", 0x0421, DefaultBody::ConnectionHeader, Entries);

    using DataAck::DataAck;
};

} // namespace tarvo::frame::ip
