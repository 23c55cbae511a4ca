#pragma once

#include "tarvo_export.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {

// Decodes one octet string of any protocol the library knows into the keys of a property
// collection, under a protocol name or by detecting the protocol from the octets. Every frame
// view is made over the caller's octets without copying or writing them; the octets must stay
// valid and unchanged during the call. Nothing is kept between calls and nothing is logged.
//
// Frame types: 0 none (the raw octets), 1 "knx", 2 "KNXnet/IP", 3 "usb", 4 "stack_rpc",
// 5 "vexo.tcp", 6 "vexo", 7 "ft12", 8 "Zd VEXOnet/IP", 9 "vexo.host_security". Detection
// yields 0 to 7; types 8 and 9 are reached only by name.

/// The frame type of the protocol name, compared exactly (case and blanks included); 0 for any
/// other text.
TARVO_EXPORT int getFrameType(const std::string& protocol);

/// Detects the frame type from the octets, then decodes them as that type. The frame view's
/// failure leaves with the keys written before it in place.
TARVO_EXPORT void decode(utility::PropertyCollection& collection, const unsigned char* data, unsigned long length);

/// Decodes the octets as the named protocol; a name of type 0 detects the type from the octets.
/// A known name is never tested against the octets.
TARVO_EXPORT void decode(utility::PropertyCollection& collection, const unsigned char* data, unsigned long length,
                         const std::string& protocol);

// The steps of decode, not exported.

/// The first protocol whose test accepts the octets, 0 when none does. Never throws: a test
/// that throws rejects.
int detectFrameType(const std::uint8_t* data, std::size_t length);

/// Decodes the octets with the view of the frame type; 0 and unknown types write "frame.data"
/// and "frame.size" only. Nothing is caught.
void decodeFrameOfType(utility::PropertyCollection& collection, const std::uint8_t* data, std::size_t length,
                       int frameType);

/// The cEMI message's keys, followed by the Vexo service frame's or the host-security frame's
/// keys when the cEMI writer labels the message so in "frame.protocol".
void decodeCemiFrame(utility::PropertyCollection& collection, const std::uint8_t* data, std::size_t length);

/// "frame.data" and "frame.size", then the keys of the wrapper (first octet 0xC0) or the failure
/// frame (0xC1) with "frame.protocol" "vexo.host_security". Only the first step's failure leaves;
/// a frame that cannot be read keeps the first step's keys and returns normally.
void decodeHostSecurityFrame(utility::PropertyCollection& collection, const std::uint8_t* data, std::size_t length);

} // namespace tarvo::frame
