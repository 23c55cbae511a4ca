/*
 * Turns the octets of a KNXnet/IP frame into an object of the class that fits its service type.
 * The octets first pass a header check through a plain view, then a table lookup yields the
 * function that builds the typed frame. Frame supplies its version list to this process and keeps
 * the resulting shared pointer, so versions must be set before createFrame to have an effect.
 */
#include "frame/ip/Frame.h"

#include "frame/ip/ServiceFrames.h"

#include <Poco/Exception.h>

#include <string>
#include <utility>

namespace tarvo::frame::ip {

namespace {

constexpr const char* InvalidFrameType = "Invalid frame type, unable to create a ServiceFrame";

using Maker = std::shared_ptr<ServiceFrame> (*)(std::uint8_t* data, std::size_t length, bool copy);

// Gives the constructors of all service classes one signature, so that the table can hold them as
// plain function pointers.
template <class S>
std::shared_ptr<ServiceFrame> make(std::uint8_t* data, std::size_t length, bool copy)
{
    return std::make_shared<S>(data, length, copy);
}

struct ServiceClass
{
    std::uint16_t serviceType;
    Maker make;
};

template <class S>
constexpr ServiceClass serviceClass()
{
    // The key comes from the class's own descriptor, so a table entry cannot disagree with the
    // class it makes.
    return {S::Descriptor.serviceType, make<S>};
}

/// The class of each service type.
constexpr ServiceClass ServiceClasses[] = {
    serviceClass<SearchRequest>(),          serviceClass<SearchResponse>(),
    serviceClass<DescriptionRequest>(),     serviceClass<DescriptionResponse>(),
    serviceClass<ConnectRequest>(),         serviceClass<ConnectResponse>(),
    serviceClass<ConnectionStateRequest>(), serviceClass<ConnectionStateResponse>(),
    serviceClass<DisconnectRequest>(),      serviceClass<DisconnectResponse>(),
    serviceClass<DeviceConfigurationRequest>(), serviceClass<DeviceConfigurationAck>(),
    serviceClass<TunnellingRequest>(),      serviceClass<TunnellingAck>(),
};

} // namespace

std::shared_ptr<ServiceFrame> createServiceFrame(const std::vector<std::uint8_t>& acceptedVersions, std::uint8_t* data,
                                                 std::size_t length, bool copy)
{
    // A null pointer with length 0 passes this test and is left to the header check.
    if (data == nullptr && length != 0)
        throw Poco::Exception(InvalidFrameType, 0);
    // A plain frame checks the header alone; the service rules are the created frame's own.
    ServiceFrame plain(data, length, false);
    plain.setAcceptedProtocolVersions(acceptedVersions);
    if (!plain.isValid())
        throw Poco::Exception(InvalidFrameType, 0);
    const std::uint16_t serviceType = plain.getHeader(false).getServiceType();
    for (const ServiceClass& entry : ServiceClasses)
        if (entry.serviceType == serviceType)
            return entry.make(data, length, copy);
    // A valid header with a service type outside the table is no error: the caller gets the base
    // class.
    return std::make_shared<ServiceFrame>(data, length, copy);
}

Frame::Frame() = default;

Frame::Frame(std::shared_ptr<ServiceFrame> serviceFrame)
    : _serviceFrame(std::move(serviceFrame))
{
}

// The version list is still empty here, so only 0x10 passes. For other versions, construct without
// arguments, call setAcceptedProtocolVersions, then createFrame.
Frame::Frame(std::uint8_t* data, std::size_t length, bool copy)
{
    createFrame(data, length, copy);
}

Frame::Frame(const ServiceFrame& serviceFrame)
{
    // Only read: the new frame owns a copy of the octets.
    createFrame(const_cast<std::uint8_t*>(serviceFrame.getPointer()), serviceFrame.getSize(), true);
}

Frame::~Frame() = default;

void Frame::setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions)
{
    _acceptedVersions = versions;
}

void Frame::createFrame(std::uint8_t* data, std::size_t length, bool copy)
{
    // With copy false the held frame points into data, which must then outlive every shared
    // pointer handed out by getPtr.
    _serviceFrame = createServiceFrame(_acceptedVersions, data, length, copy);
}

} // namespace tarvo::frame::ip
