#pragma once

#include "frame/Buffer.h"
#include "frame/FrameDescriptor.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvo::frame::knx {

/// Where the fields of a KNX RF frame lie, and the reads that need no more than its octets: block
/// 0 (L-field, C-field 0x44, Esc-field 0xFF, RF-Info, serial number or domain address, CRC) and
/// the blocks behind it of up to 16 data octets, each followed by its 2-octet CRC (KNX-Ctrl,
/// source, destination, LPCI, then TPCI, APCI and data). Rf reads and writes its fields by
/// them; Busmonitor, which carries RF frames and converts them to its own layout, reads the
/// frame it carries by them alone.
struct RfLayout
{
    static constexpr FieldDescriptor LField = u8("l_field", 0);
    static constexpr FieldDescriptor CField = u8("c_field", 1);
    static constexpr FieldDescriptor EscField = u8("esc_field", 2);
    static constexpr FieldDescriptor RfInfo = u8("rf_info", 3);
    static constexpr FieldDescriptor RfInfoRxStrength = bits("rx_strength", 3, 3, 2);
    static constexpr FieldDescriptor RfInfoBattery = bits("battery", 3, 1, 1);
    static constexpr FieldDescriptor RfInfoUnidir = bits("unidir", 3, 0, 1);
    static constexpr FieldDescriptor SnDoa = block("sn_doa", 4, 6);
    /// The CRC of block 0; that of block n lies BlockSize * n octets further.
    static constexpr FieldDescriptor Crc = u16("crc", 10);
    static constexpr FieldDescriptor KnxCtrl = u8("knx_ctrl", 12);
    static constexpr FieldDescriptor Lpci = u8("lpci", 17);
    static constexpr FieldDescriptor LpciFrameNumber = bits("frame_number", 17, 3, 3);
    static constexpr FieldDescriptor LpciAet = bits("aet", 17, 0, 1);

    static constexpr std::uint8_t CFieldValue = 0x44;
    static constexpr std::uint8_t EscFieldValue = 0xFF;
    static constexpr std::size_t FirstBlockSize = 12;
    static constexpr std::size_t BlockSize = 18;
    static constexpr std::size_t BlockData = 16;
    static constexpr std::size_t CrcSize = 2;
    /// Block 0 and block 1 up to its TPCI octet: the least a conversion to cEMI needs.
    static constexpr std::size_t MinConvertibleSize = 19;
    /// The link data from KNX-Ctrl on: KNX-Ctrl, source, destination, LPCI, then the TPCI octet.
    static constexpr std::size_t LpciInData = 5;
    static constexpr std::size_t TpciInData = 6;
    /// The RF info block that a conversion makes: type 2, 8 info octets.
    using InfoBlock = std::array<std::uint8_t, 10>;

    /// At least 12 octets, an L-field that counts the octets after it without the CRCs of the
    /// 1 + ceil((size - 12) / 18) blocks, C-field 0x44 and Esc-field 0xFF. Never throws.
    static bool isValid(const Buffer& frame);

    /// The RF info block of the conversion: RF-Info, serial number or domain address, frame number.
    /// OutOfBoundsException below 18 octets.
    static InfoBlock infoBlock(const Buffer& frame);

    /// The octet of the frame that holds octet j of the link data (from KNX-Ctrl on, CRCs left out).
    static constexpr std::size_t frameOctetOf(std::size_t j) { return FirstBlockSize + j + CrcSize * (j / BlockData); }
};

} // namespace tarvo::frame::knx
