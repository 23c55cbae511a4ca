#pragma once

#include "frame/ip/ServiceFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo::frame::ip {

/// Makes the typed service frame of the service type in the octets' header (a plain
/// ServiceFrame for any other service type), copied (copy true) or viewing the octets. Only the
/// header is checked first: header size 6, the protocol version 0x10 (or one of
/// acceptedVersions once that list is not empty) and a total length equal to `length`; otherwise
/// Poco::Exception "Invalid frame type, unable to create a ServiceFrame" (code 0). The created
/// frame's own list of accepted versions stays empty.
std::shared_ptr<ServiceFrame> createServiceFrame(const std::vector<std::uint8_t>& acceptedVersions, std::uint8_t* data,
                                                 std::size_t length, bool copy);

/// Holds the typed service frame of a KNXnet/IP frame and the protocol versions accepted when it
/// is created.
class Frame
{
public:
    /// No service frame, an empty list of accepted versions (only 0x10 passes).
    Frame();
    /// Shares the given service frame.
    explicit Frame(std::shared_ptr<ServiceFrame> serviceFrame);
    /// Creates the service frame as createFrame does; what creation throws leaves the constructor.
    Frame(std::uint8_t* data, std::size_t length, bool copy);
    /// A new service frame over a copy of the given frame's octets.
    explicit Frame(const ServiceFrame& serviceFrame);
    ~Frame();

    /// The versions the creations that follow accept; a service frame already held keeps its own.
    void setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions);
    /// createServiceFrame with this frame's list; the held service frame is replaced only when the
    /// new one was made.
    void createFrame(std::uint8_t* data, std::size_t length, bool copy);

    /// The held service frame; null while none is held.
    ServiceFrame* getServiceFrame() { return _serviceFrame.get(); }
    const ServiceFrame* getServiceFrame() const { return _serviceFrame.get(); }
    std::shared_ptr<ServiceFrame> getPtr() const { return _serviceFrame; }

private:
    std::vector<std::uint8_t> _acceptedVersions;
    std::shared_ptr<ServiceFrame> _serviceFrame;
};

} // namespace tarvo::frame::ip
