#pragma once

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
    /// Appends one collection per found interface. With `open` each interface is opened
    /// briefly as a port of the given type label and the collection holds the port's
    /// properties too; an interface that cannot be opened is left out.
    static void enumerate(const std::string& label, std::vector<utility::PropertyCollection>& list, bool open);
    /// The same for port type "knx.usb".
    static void enumerate(std::vector<utility::PropertyCollection>& list, bool open);
};

} // namespace tarvo::access
