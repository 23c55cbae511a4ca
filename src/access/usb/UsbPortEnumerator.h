#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::access {

/// Lists the KNX USB interfaces that the hiddev enumerator accepts, one property
/// collection per interface.
class UsbPortEnumerator
{
public:
    /// Opens the interface at index as a port of the given type label and fills the
    /// collection with the port's properties; anything it raises drops the interface.
    using Probe = std::function<void(const std::string& label, std::uint32_t index,
                                     utility::PropertyCollection& collection)>;

    /// Appends one collection per found interface; with `open` each interface is probed first.
    static void enumerate(const std::string& label, std::vector<utility::PropertyCollection>& list, bool open);
    /// The same for port type "knx.usb".
    static void enumerate(std::vector<utility::PropertyCollection>& list, bool open);

    /// Installs the step that opens one interface (the USB port's open and reads); without
    /// one, enumerating with `open` drops every interface as not being a USB port.
    static void setProbe(Probe probe);
};

} // namespace tarvo::access
