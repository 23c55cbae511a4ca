#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::frame {
class Buffer;
}

namespace tarvo::frame::knx {

/// True for the 4-bit APCI codes that carry 6 bits of data beside them: 0, 1, 2, 6, 7, 8,
/// 9, 10, 12, 13 and 14.
bool isShortApci(std::uint16_t code);

/// The APCI of an APDU that starts at its TPCI octet: the 4-bit code for a short APCI (the
/// data bits aside), the 10-bit code otherwise; the TPCI bits never count. Codes 6 and 7 are
/// short only while bits 5-3 of octet 1 are 0 (a 10-bit 0x188 or 0x1C8 is not ADC).
/// BufferTooSmallException (0x7002) below 2 octets.
std::uint16_t getApci(const Buffer& apdu);

/// Every APDU view of this namespace by name, with the APCI that getApci returns for it,
/// sorted by name in byte order. Classes of one APCI (medium variants, short and negative
/// forms, the restart types) each have their row; the two generic views have APCI 0.
std::vector<std::pair<std::string, std::uint16_t>> getAPCICodes();

} // namespace tarvo::frame::knx
