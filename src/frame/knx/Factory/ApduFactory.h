#pragma once

#include "frame/Buffer.h"

#include <memory>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame::knx {

/// The typed view of an APDU (from its TPCI octet on), chosen by its APCI and, where views share
/// an APCI, by its size; with `copy` the view owns a copy of the octets, else it views them and the
/// octets must outlive it. An APCI without a view logs "Unsupported APCI {}" once on
/// "tarvo.frame.knx.Factory" and gives a plain Buffer over the octets, as does an APDU too short
/// for its view (without a log). BufferTooSmallException (0x7002) below 2 octets.
std::shared_ptr<Buffer> createPolymorphicAPDU(const Buffer& apdu, bool copy);

/// How a frame that carries an APDU shows it: the typed view over `apdu` (a view of the frame's
/// APDU octets, which hold at least 2) joins `collection` under "apdu." without overwriting. The
/// octets that the key rules find read as zero in "apdu.frame.data", also where no view takes the
/// APDU. Any failure adds nothing.
void joinApdu(utility::PropertyCollection& collection, const Buffer& apdu) noexcept;

} // namespace tarvo::frame::knx
