#pragma once

#include "frame/knx/CemiMessage.h"
#include "frame/knx/ControlField1.h"
#include "frame/knx/ControlField2.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"
#include "tarvo_export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo::frame::knx {

/// A cEMI link-layer data message (L_Data.req, .ind, .con): message code, additional information
/// of L octets (L in octet 1), control fields 1 and 2, source and destination address, NPDU length,
/// TPCI and the rest of the APDU. Every field behind the additional information moves with L and
/// is found afresh at each access. The APDU runs from the TPCI octet to the end of the message.
///
/// The getters of the control fields, NPDU and TPDU rebind a member view to the message's octet
/// and return it: it writes through to the message until the message's octets move (growth beyond
/// the capacity, an assignment) or the next getter call rebinds it.
class TARVO_EXPORT LPDU final : public CemiMessage
{
public:
    /// The fields of the static form.
    static constexpr FieldDescriptor StaticFields[] = {MessageCode, Source, Destination};

    /// The TPCI octet and 255 octets behind it: what the NPDU length octet can count.
    static constexpr std::size_t MaxApduSize = 256;

    /// 10 zero octets with room for 256; no field default is applied.
    LPDU();
    explicit LPDU(std::uint8_t messageCode);
    explicit LPDU(const std::vector<std::uint8_t>& octets);
    LPDU(std::uint8_t* data, std::size_t size, Mode mode);
    /// The buffer as the frame base copies it; the member views start fresh.
    LPDU(const LPDU& other);
    /// The buffer only; the member views stay as they are until their next getter call.
    LPDU& operator=(const LPDU& other);
    ~LPDU() override;

    /// Copy every octet of the view to its place, growing the message where it is too short.
    void setControlField1(const ControlField1& field);
    void setControlField2(const ControlField2& field);
    void setNPDU(const NPDU& npdu);
    void setTPDU(const TPDU& tpdu);

    ControlField1& getControlField1();
    const ControlField1& getControlField1() const;
    ControlField2& getControlField2();
    const ControlField2& getControlField2() const;
    NPDU& getNpdu();
    const NPDU& getNpdu() const;
    TPDU& getTpdu();
    const TPDU& getTpdu() const;

    Buffer getControlField1Buffer(bool copy) const;
    Buffer getControlField2Buffer(bool copy) const;
    Buffer getNpduBuffer(bool copy) const;
    Buffer getTpduBuffer(bool copy) const;

    std::uint16_t getSource() const;
    void setSource(std::uint16_t address);
    std::uint16_t getDestination() const;
    void setDestination(std::uint16_t address);

    /// The APDU from its TPCI octet to the end: an owning copy, or a view of the message.
    Buffer getApduBuffer(bool copy) const;
    /// A TPCI octet and at least one more; false, never an exception, where octet 1 cannot be read.
    bool hasApdu() const;
    /// Writes an APDU given from its TPCI octet (bits 1-0 the APCI's bits 9-8): TPCI bits 7-2 stay,
    /// the message ends behind the APDU, the NPDU length counts the octets behind the TPCI. An empty
    /// buffer leaves the TPCI octet alone with NPDU length 0. Poco::RangeException above 256 octets,
    /// BufferTooSmallException for one octet and OutOfBoundsException beyond the capacity, each
    /// before anything is written.
    void setAPDU(const Buffer& apdu);

    /// At least 10 octets and 10 + L, with message code 0x11, 0x29, 0x2E or 0x41.
    bool isValid() const override;
    void initDefaults();

    /// The whole message: its length of additional information, the blocks under "additional_info."
    /// (their descriptions in the metadata under the same keys), "npdu.", "tpdu.", the typed APDU
    /// under "apdu.", the control fields, then name, protocol, code, addresses and "frame.data" with
    /// its key octets zeroed. A nested part that fails adds nothing; keys already held stay.
    void toPropertyCollection(utility::PropertyCollection& collection) const override;
    /// "message_code", "source" and "destination" from the given values.
    static void toPropertyCollection(utility::PropertyCollection& collection, std::uint8_t messageCode,
                                     std::uint16_t source, std::uint16_t destination);

private:
    Buffer octetOf(const FieldDescriptor& field, bool copy) const;
    void setOctet(const FieldDescriptor& field, const Buffer& view);

    mutable ControlField1 _controlField1;
    mutable ControlField2 _controlField2;
    mutable NPDU _npdu;
    mutable TPDU _tpdu;
};

/// The APCI of the message's APDU. BufferTooSmallException (0x7002) for a message that ends with
/// its TPCI octet, OutOfBoundsException (0x7001) for one that ends before it.
std::uint16_t getApci(const LPDU& lpdu);

/// The typed view of the message's APDU, as the APDU factory makes it of getApduBuffer
/// (createPolymorphicAPDU); an empty pointer where the message carries none.
std::shared_ptr<Buffer> createPolymorphicAPDU(const LPDU& lpdu, bool copy);

// Data PDUs that the TPCI alone cannot tell apart: they differ in the destination address and its
// type in control field 2. Control field 1 is not read; OutOfBoundsException for a message too short.
bool is_T_DATA_BROADCAST_PDU(const LPDU& lpdu);
bool is_T_DATA_SYSTEM_BROADCAST_PDU(const LPDU& lpdu);
bool is_T_DATA_GROUP_PDU(const LPDU& lpdu);
bool is_T_DATA_INDIVIDUAL_PDU(const LPDU& lpdu);

} // namespace tarvo::frame::knx
