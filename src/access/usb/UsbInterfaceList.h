#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::access {

/// The KNX USB interfaces that the hiddev enumerator accepts, one property collection per
/// interface in the enumerator's order: what UsbPortEnumerator lists and what a UsbPort
/// enumerates. Each collection gets the interface's USB identity (UsbPortKeys: vendor and
/// product id, manufacturer and product text, and the serial-number text when there is one).
/// The search is logged on "tarvo.access.UsbPortEnumerator".
class UsbInterfaceList
{
public:
    /// Fills the collection of the interface at this position of the found list (from 0)
    /// before its identity is added; what it throws leaves that interface out.
    using Probe = std::function<void(std::size_t index, utility::PropertyCollection& collection)>;

    UsbInterfaceList() = delete;

    /// Scans for interfaces and appends one collection per found interface: filled by the
    /// probe when there is one, otherwise holding the index that opens the interface
    /// (UsbPortKeys::KnxUsbIndex). An interface whose collection fails is left out; the others
    /// are still listed.
    static void append(std::vector<utility::PropertyCollection>& list, const Probe& probe);
};

} // namespace tarvo::access
