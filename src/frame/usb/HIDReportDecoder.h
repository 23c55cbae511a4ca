#pragma once

#include <string>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {
class Buffer;
}

namespace tarvo::frame::usb {

/// True for exactly 64 octets with report id 1, sequence number 1 to 5, packet type 3 to 6
/// and data length 1 to 61. Never raises.
bool isValid(const Buffer& buffer);

/// The decoded form of a report: the first-report form for sequence number 1, the partial
/// form otherwise. BufferTooSmallException below 64 octets; validity is not checked.
void toPropertyCollection(utility::PropertyCollection& collection, const Buffer& buffer);

/// A log text of a report: the header octets as they are, the body as the library's masking
/// dump shows it (a cEMI body of a first report with its key material hidden; the body of
/// any other tunnel report hidden, since its telegram cannot be read from it alone).
std::string dumpReport(const std::uint8_t* data, std::size_t size);

} // namespace tarvo::frame::usb
