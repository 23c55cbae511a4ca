#pragma once

#include "frame/knx/CemiMessage.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"

#include <cstdint>

namespace tarvo::frame::knx {

/// A cEMI message of the local transport-layer services: T_Data_Connected.req (0x41),
/// T_Data_Individual.req (0x4A), T_Data_Connected.ind (0x89) and T_Data_Individual.ind (0x94).
/// It keeps the octets of the link frame but interprets only the message code, the additional
/// information, the NPDU length octet (link-frame offset 8) and the PDU from the TPCI octet
/// (offset 9) on; the six octets between them are carried as they are.
///
/// The getters of the NPDU and TPDU rebind a member view to the message's octet and return it,
/// valid while the message's octets stay where they are.
class Transport final : public CemiMessage
{
public:
    /// 10 zero octets with room for 256; no default is applied.
    Transport();
    explicit Transport(std::uint8_t messageCode);
    /// Over caller octets, copied or viewed; no size is checked (isValid and the accessors do).
    Transport(std::uint8_t* data, std::size_t size, Mode mode);
    /// The buffer as the frame base copies it; the member views are rebound at their next getter call.
    Transport(const Transport& other) = default;
    Transport& operator=(const Transport& other) = default;
    ~Transport() override;

    /// OutOfBoundsException when the message is shorter than 9 + L octets.
    NPDU& getNpdu();
    const NPDU& getNpdu() const;
    /// OutOfBoundsException when the message is shorter than 10 + L octets.
    TPDU& getTpdu();
    const TPDU& getTpdu() const;

    /// At least 2 octets from the TPCI octet on; false, never an exception, otherwise.
    bool hasApdu() const;
    /// The octets from the TPCI octet to the end: an owning copy, or a view of the message.
    /// OutOfBoundsException when no octet lies there.
    Buffer getApduBuffer(bool copy) const;

    /// At least 10 and 10 + L octets, with message code 0x41, 0x4A, 0x89 or 0x94.
    bool isValid() const override;

    /// Name, protocol, code, L, the blocks under "additional_info.", "tpdu.data_control_flag" and
    /// "tpdu.numbered" by the code, "npdu.", the typed APDU under "apdu.", then "frame.data" with
    /// its key octets zeroed. OutOfBoundsException below 2 octets, after the name and protocol.
    void toPropertyCollection(utility::PropertyCollection& collection) const override;

private:
    mutable NPDU _npdu;
    mutable TPDU _tpdu;
};

} // namespace tarvo::frame::knx
