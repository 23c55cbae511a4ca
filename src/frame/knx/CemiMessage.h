#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameDescriptor.h"
#include "frame/NestedPart.h"
#include "tarvo_export.h"
#include "utility/HexDump.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame::knx {

/// What the cEMI messages that carry a frame behind their additional information share: the
/// message code in octet 0, the additional-information length L in octet 1 and the L octets of
/// blocks from octet 2 on. The fields of the link frame lie behind them (declared here at their
/// link-frame offsets, moved by L); each message reads those it interprets.
class TARVO_EXPORT CemiMessage : public AbstractProtocolFrame
{
public:
    static constexpr std::uint8_t AdditionalInfoLengthOctet = 1;
    static constexpr FieldDescriptor MessageCode = u8("message_code", 0);
    static constexpr FieldDescriptor AdditionalInfoLength = u8("additional_info_length", AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor ControlField1Octet =
        behindLength(block("control_field_1", 2, 1), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor ControlField2Octet =
        behindLength(block("control_field_2", 3, 1), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor Source = behindLength(u16("source", 4), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor Destination = behindLength(u16("destination", 6), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor NpduOctet = behindLength(block("npdu", 8, 1), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor TpduOctet = behindLength(block("tpdu", 9, 1), AdditionalInfoLengthOctet);
    static constexpr FieldDescriptor Apdu = behindLength(tail("apdu", 9), AdditionalInfoLengthOctet);

    static constexpr std::size_t AdditionalInfoOctet = 2;
    /// The link frame's header up to its TPCI octet, without additional information.
    static constexpr std::size_t HeaderSize = 10;
    static constexpr std::size_t DefaultCapacity = 256;
    static constexpr std::size_t MaxAdditionalInfoLength = 255;

    std::uint8_t getMessageCode() const;
    void setMessageCode(std::uint8_t code);

    /// offset + L: the octet of link-frame offset n behind an additional information of L octets
    /// (a busmonitor message maps the offsets of its raw frame by its frame type instead).
    std::size_t index(std::size_t offset) const;

    std::uint8_t getAdditionalInfoLength() const;
    /// The L octets from octet 2: an owning copy, or a view of the message.
    /// OutOfBoundsException when the message holds fewer than 2 + L octets.
    Buffer getAdditionalInfo(bool copy) const;
    /// Moves everything behind the additional information to its new place and writes octet 1.
    /// Growth stays within the capacity: beyond it OutOfBoundsException, and nothing changes.
    void setAdditionalInfoLength(std::uint8_t length);
    /// The move of setAdditionalInfoLength without writing octet 1; false when L stays.
    bool resizeAdditionalInfo(std::uint8_t length);
    /// Complete blocks from octet 2 on, L their size. Poco::RangeException, with nothing written,
    /// for more than 255 octets.
    void setAdditionalInfo(const Buffer& info);

protected:
    CemiMessage(std::size_t size, std::size_t capacity);
    explicit CemiMessage(const std::vector<std::uint8_t>& octets);
    CemiMessage(std::uint8_t* data, std::size_t size, Mode mode);
    CemiMessage(const CemiMessage& other) = default;
    CemiMessage& operator=(const CemiMessage& other) = default;
    ~CemiMessage() override;

    /// At least 10 and 10 + L octets, octet 1 readable.
    bool holdsHeader() const;
    /// A TPCI octet (link-frame offset 9) and at least one more; false, never an exception,
    /// where octet 1 cannot be read.
    bool holdsApdu() const;

    /// A member view rebound to the octets of a field.
    template <class View>
    static View& bind(View& view, const Buffer& octets)
    {
        view.assign(octets);
        return view;
    }

    /// Joins the part that `get` hands out under prefix (joinNestedPart); a part that lies past the
    /// end adds nothing.
    template <class Get>
    static void joinPart(utility::PropertyCollection& collection, const char* prefix, const Get& get)
    {
        try
        {
            joinNestedPart(collection, prefix, get());
        }
        catch (const Poco::Exception&)
        {
            // the part's octet is missing
        }
    }

    /// The message's own blocks, as below without overwriting; nothing when they lie past the end.
    void joinAdditionalInfo(utility::PropertyCollection& collection, std::uint8_t systemBroadcast) const;
    /// The blocks (decoded with the system-broadcast flag of the carrying frame, 0, 1 or unknown)
    /// under "additional_info.", their descriptions added to the metadata under the same keys; with
    /// `overwrite` the keys replace those already held. A sequence that fails adds nothing.
    static void joinAdditionalInfo(utility::PropertyCollection& collection, const Buffer& blocks,
                                   std::uint8_t systemBroadcast, bool overwrite);
    /// "frame.data", with the octets that hold key material (HexDump::keyMaterial) zeroed, and "frame.size".
    void writeFrameData(utility::PropertyCollection& collection) const;
    /// The same with the key octets given.
    void writeFrameData(utility::PropertyCollection& collection, const utility::HexDump::Ranges& hidden) const;
};

} // namespace tarvo::frame::knx
