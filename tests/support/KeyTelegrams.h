#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::test {

/// A cEMI telegram that carries key material, and the key octets as they lie in it.
struct KeyTelegram
{
    const char* name;
    std::vector<std::uint8_t> cemi;
    std::vector<std::uint8_t> key;
};

/// One telegram of each kind that carries a key or an FDSK, in both directions, with the given
/// 4-octet authorisation key and 16-octet FDSK: link-layer telegrams from and to the device at
/// 1.1.10 (key write, authorisation, the FDSK function-property command and the answer that
/// echoes it) and the local device management messages of the security object (FDSK command and
/// its echoing confirmation, property write and the read confirmation that echoes it).
/// Header-only, for the tests and the fuzz targets alike.
inline std::vector<KeyTelegram> keyTelegrams(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& fdsk)
{
    using Bytes = std::vector<std::uint8_t>;
    const auto join = [](Bytes left, const Bytes& right) {
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    // message code, no additional information, control fields, source 1.1.250, destination
    // 1.1.10 (or the other way round for what the device sends), length, TPDU
    const auto link = [&](std::uint8_t code, bool fromDevice, const Bytes& tpdu) {
        const Bytes addresses = fromDevice ? Bytes{0x11, 0x0A, 0x11, 0xFA} : Bytes{0x11, 0xFA, 0x11, 0x0A};
        const bool standard = tpdu.size() <= 16;
        Bytes cemi = join({code, 0x00, static_cast<std::uint8_t>(standard ? 0xB0 : 0x30), 0x60}, addresses);
        cemi.push_back(static_cast<std::uint8_t>(tpdu.size() - 1));
        return join(cemi, tpdu);
    };
    return {
        {"A_Key_Write, confirmed", link(0x2E, false, join({0x43, 0xD3, 0x01}, key)), key},
        {"A_Authorize_Request", link(0x11, false, join({0x43, 0xD1, 0x00}, key)), key},
        {"A_FunctionPropertyExtCommand of the FDSK",
         link(0x11, false, join({0x45, 0xD4, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02}, fdsk)), fdsk},
        {"A_FunctionPropertyExtStateResponse echoing the FDSK",
         link(0x29, true, join({0x45, 0xD6, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x00, 0x02}, fdsk)), fdsk},
        {"M_FuncPropCommand.req of the FDSK", join({0xF8, 0x00, 0x11, 0x01, 0xC9, 0x00, 0x02}, fdsk), fdsk},
        {"M_FuncPropCommand.con echoing the FDSK", join({0xFA, 0x00, 0x11, 0x01, 0xC9, 0x00, 0x00, 0x02}, fdsk), fdsk},
        {"M_PropWrite.req to the security object", join({0xF6, 0x00, 0x11, 0x01, 0x37, 0x10, 0x01}, fdsk), fdsk},
        {"M_PropRead.con of the security object", join({0xFB, 0x00, 0x11, 0x01, 0x37, 0x10, 0x01}, fdsk), fdsk},
    };
}

} // namespace tarvo::test
