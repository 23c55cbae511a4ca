/*
 * Turns a name and a property collection into KNX frames, driven by constant tables. A telegram
 * name is looked up by binary search in a sorted index over the builder table, and the row's
 * function makes the frame and fills it from the collection. Link frames are filled in layers:
 * createTelegram_LL applies the link keys, and createTelegram_TL and createTelegram_AL both run it
 * first, then add the transport service or the APDU. That order matters, because additional
 * information moves the fields behind it and a service must be able to overrule the link keys.
 */
#include "frame/knx/TelegramFactory.h"

#include "frame/FrameCodec.h"
#include "frame/knx/ADCRead.h"
#include "frame/knx/ADCResponse.h"
#include "frame/knx/APCILong.h"
#include "frame/knx/APCIShort.h"
#include "frame/knx/AuthorizeRequest.h"
#include "frame/knx/AuthorizeResponse.h"
#include "frame/knx/ControlField1.h"
#include "frame/knx/ControlField2.h"
#include "frame/knx/DeviceDescriptorRead.h"
#include "frame/knx/DeviceDescriptorResponse.h"
#include "frame/knx/DomainAddressRead.h"
#include "frame/knx/DomainAddressResponsePl.h"
#include "frame/knx/DomainAddressResponseRf.h"
#include "frame/knx/DomainAddressSelectiveType0Read.h"
#include "frame/knx/DomainAddressSelectiveType1Read.h"
#include "frame/knx/DomainAddressSerialNumberRead.h"
#include "frame/knx/DomainAddressSerialNumberResponseIp.h"
#include "frame/knx/DomainAddressSerialNumberResponsePl.h"
#include "frame/knx/DomainAddressSerialNumberResponseRf.h"
#include "frame/knx/DomainAddressSerialNumberWriteIp.h"
#include "frame/knx/DomainAddressSerialNumberWritePl.h"
#include "frame/knx/DomainAddressSerialNumberWriteRf.h"
#include "frame/knx/DomainAddressWritePl.h"
#include "frame/knx/DomainAddressWriteRf.h"
#include "frame/knx/FileStreamInfoReport.h"
#include "frame/knx/FunctionPropertyCommand.h"
#include "frame/knx/FunctionPropertyExtCommand.h"
#include "frame/knx/FunctionPropertyExtStateRead.h"
#include "frame/knx/FunctionPropertyExtStateResponse.h"
#include "frame/knx/FunctionPropertyStateRead.h"
#include "frame/knx/FunctionPropertyStateResponse.h"
#include "frame/knx/FunctionPropertyStateResponse_Negative.h"
#include "frame/knx/GenericMPropNegative.h"
#include "frame/knx/GenericMPropWithData.h"
#include "frame/knx/GenericMPropWithoutData.h"
#include "frame/knx/GenericMessage.h"
#include "frame/knx/GroupPropValueInfoReport.h"
#include "frame/knx/GroupPropValueRead.h"
#include "frame/knx/GroupPropValueResponse.h"
#include "frame/knx/GroupPropValueWrite.h"
#include "frame/knx/GroupValueRead.h"
#include "frame/knx/GroupValueResponse.h"
#include "frame/knx/GroupValueResponseShort.h"
#include "frame/knx/GroupValueWrite.h"
#include "frame/knx/GroupValueWriteShort.h"
#include "frame/knx/IndividualAddressRead.h"
#include "frame/knx/IndividualAddressResponse.h"
#include "frame/knx/IndividualAddressSerialNumberRead.h"
#include "frame/knx/IndividualAddressSerialNumberResponse.h"
#include "frame/knx/IndividualAddressSerialNumberWrite.h"
#include "frame/knx/IndividualAddressWrite.h"
#include "frame/knx/KeyResponse.h"
#include "frame/knx/KeyWrite.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/MFuncProp.h"
#include "frame/knx/MFuncPropCommandReq.h"
#include "frame/knx/MFuncPropCon.h"
#include "frame/knx/MFuncPropReq.h"
#include "frame/knx/MFuncPropStateReadCon.h"
#include "frame/knx/MFuncPropStateReadReq.h"
#include "frame/knx/MPropInfoInd.h"
#include "frame/knx/MPropReadCon.h"
#include "frame/knx/MPropReadReq.h"
#include "frame/knx/MPropWriteCon.h"
#include "frame/knx/MPropWriteReq.h"
#include "frame/knx/MResetInd.h"
#include "frame/knx/MResetReq.h"
#include "frame/knx/MemoryBitWrite.h"
#include "frame/knx/MemoryExtRead.h"
#include "frame/knx/MemoryExtReadResponse.h"
#include "frame/knx/MemoryExtWrite.h"
#include "frame/knx/MemoryExtWriteResponse.h"
#include "frame/knx/MemoryRead.h"
#include "frame/knx/MemoryResponse.h"
#include "frame/knx/MemoryWrite.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/NetworkParameterRead.h"
#include "frame/knx/NetworkParameterResponse.h"
#include "frame/knx/NetworkParameterWrite.h"
#include "frame/knx/PropertyDescriptionRead.h"
#include "frame/knx/PropertyDescriptionResponse.h"
#include "frame/knx/PropertyExtDescriptionRead.h"
#include "frame/knx/PropertyExtDescriptionResponse.h"
#include "frame/knx/PropertyExtValueInfoReport.h"
#include "frame/knx/PropertyExtValueRead.h"
#include "frame/knx/PropertyExtValueResponse.h"
#include "frame/knx/PropertyExtValueWriteCon.h"
#include "frame/knx/PropertyExtValueWriteConRes.h"
#include "frame/knx/PropertyExtValueWriteUnCon.h"
#include "frame/knx/PropertyValueRead.h"
#include "frame/knx/PropertyValueResponse.h"
#include "frame/knx/PropertyValueWrite.h"
#include "frame/knx/RestartType0.h"
#include "frame/knx/RestartType1.h"
#include "frame/knx/RestartType1Response.h"
#include "frame/knx/RouterMemoryRead.h"
#include "frame/knx/RouterMemoryResponse.h"
#include "frame/knx/RouterMemoryWrite.h"
#include "frame/knx/RouterStatusRead.h"
#include "frame/knx/RouterStatusResponse.h"
#include "frame/knx/RouterStatusWrite.h"
#include "frame/knx/RoutingTableOpen.h"
#include "frame/knx/RoutingTableRead.h"
#include "frame/knx/RoutingTableResponse.h"
#include "frame/knx/RoutingTableWrite.h"
#include "frame/knx/SCF.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameterRead.h"
#include "frame/knx/SystemNetworkParameterResponse.h"
#include "frame/knx/SystemNetworkParameterWrite.h"
#include "frame/knx/TPDU.h"
#include "frame/knx/UserMemoryBitWrite.h"
#include "frame/knx/UserMemoryRead.h"
#include "frame/knx/UserMemoryResponse.h"
#include "frame/knx/UserMemoryWrite.h"
#include "frame/knx/UserMessageManufacturer0.h"
#include "frame/knx/UserMessageManufacturer1.h"
#include "frame/knx/UserMessageManufacturer2.h"
#include "frame/knx/UserMessageManufacturer3.h"
#include "frame/knx/UserMessageManufacturer4.h"
#include "frame/knx/UserMessageManufacturer5.h"
#include "frame/knx/UserMessageManufacturer6.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace tarvo::frame::knx {

namespace {

/// The builder of every telegram: the class's default frame, then each of its field keys that
/// the collection holds with a value.
template <class Frame>
std::shared_ptr<AbstractProtocolFrame> build(const utility::PropertyCollection& collection)
{
    std::shared_ptr<Frame> frame = std::make_shared<Frame>();
    // If a key fails, the exception leaves through here and the shared pointer releases the frame,
    // so a caller gets either a completely filled frame or none.
    FrameCodec::encodeGiven(*frame, Frame::Descriptor, collection);
    return frame;
}

/// A telegram under the name of its class.
template <class Frame>
constexpr TelegramFactory::Builder telegram()
{
    // The name comes from the class's own descriptor, so the text that factory() looks up is
    // stated in one place. Each class gets its own instance of build, and all of them share the
    // signature TelegramFactory::Build.
    return {Frame::Descriptor.name, &build<Frame>};
}

/// Every telegram in the order of its number: the names in byte order, but for MFuncPropCon and
/// MFuncPropReq, which follow MFuncPropStateReadReq.
constexpr TelegramFactory::Builder Builders[] = {
    telegram<ADCRead>(),
    telegram<ADCResponse>(),
    telegram<APCILong>(),
    telegram<APCIShort>(),
    telegram<AuthorizeRequest>(),
    telegram<AuthorizeResponse>(),
    telegram<ControlField1>(),
    telegram<ControlField2>(),
    telegram<DeviceDescriptorRead>(),
    telegram<DeviceDescriptorResponse>(),
    telegram<DomainAddressRead>(),
    telegram<DomainAddressResponsePl>(),
    telegram<DomainAddressResponseRf>(),
    telegram<DomainAddressSelectiveType0Read>(),
    telegram<DomainAddressSelectiveType1Read>(),
    telegram<DomainAddressSerialNumberRead>(),
    telegram<DomainAddressSerialNumberResponseIp>(),
    telegram<DomainAddressSerialNumberResponsePl>(),
    telegram<DomainAddressSerialNumberResponseRf>(),
    telegram<DomainAddressSerialNumberWriteIp>(),
    telegram<DomainAddressSerialNumberWritePl>(),
    telegram<DomainAddressSerialNumberWriteRf>(),
    telegram<DomainAddressWritePl>(),
    telegram<DomainAddressWriteRf>(),
    telegram<FileStreamInfoReport>(),
    telegram<FunctionPropertyCommand>(),
    telegram<FunctionPropertyExtCommand>(),
    telegram<FunctionPropertyExtStateRead>(),
    telegram<FunctionPropertyExtStateResponse>(),
    telegram<FunctionPropertyStateRead>(),
    telegram<FunctionPropertyStateResponse>(),
    telegram<FunctionPropertyStateResponse_Negative>(),
    telegram<GenericMPropNegative>(),
    telegram<GenericMPropWithData>(),
    telegram<GenericMPropWithoutData>(),
    telegram<GenericMessage>(),
    telegram<GroupPropValueInfoReport>(),
    telegram<GroupPropValueRead>(),
    telegram<GroupPropValueResponse>(),
    telegram<GroupPropValueWrite>(),
    telegram<GroupValueRead>(),
    telegram<GroupValueResponse>(),
    telegram<GroupValueResponseShort>(),
    telegram<GroupValueWrite>(),
    telegram<GroupValueWriteShort>(),
    telegram<IndividualAddressRead>(),
    telegram<IndividualAddressResponse>(),
    telegram<IndividualAddressSerialNumberRead>(),
    telegram<IndividualAddressSerialNumberResponse>(),
    telegram<IndividualAddressSerialNumberWrite>(),
    telegram<IndividualAddressWrite>(),
    telegram<KeyResponse>(),
    telegram<KeyWrite>(),
    telegram<MFuncProp>(),
    telegram<MFuncPropCommandReq>(),
    telegram<MFuncPropStateReadCon>(),
    telegram<MFuncPropStateReadReq>(),
    telegram<MFuncPropCon>(),
    telegram<MFuncPropReq>(),
    telegram<MPropInfoInd>(),
    telegram<MPropReadCon>(),
    telegram<MPropReadReq>(),
    telegram<MPropWriteCon>(),
    telegram<MPropWriteReq>(),
    telegram<MResetInd>(),
    telegram<MResetReq>(),
    telegram<MemoryBitWrite>(),
    telegram<MemoryExtRead>(),
    telegram<MemoryExtReadResponse>(),
    telegram<MemoryExtWrite>(),
    telegram<MemoryExtWriteResponse>(),
    telegram<MemoryRead>(),
    telegram<MemoryResponse>(),
    telegram<MemoryWrite>(),
    telegram<NPDU>(),
    telegram<NetworkParameterRead>(),
    telegram<NetworkParameterResponse>(),
    telegram<NetworkParameterWrite>(),
    telegram<PropertyDescriptionRead>(),
    telegram<PropertyDescriptionResponse>(),
    telegram<PropertyExtDescriptionRead>(),
    telegram<PropertyExtDescriptionResponse>(),
    telegram<PropertyExtValueInfoReport>(),
    telegram<PropertyExtValueRead>(),
    telegram<PropertyExtValueResponse>(),
    telegram<PropertyExtValueWriteCon>(),
    telegram<PropertyExtValueWriteConRes>(),
    telegram<PropertyExtValueWriteUnCon>(),
    telegram<PropertyValueRead>(),
    telegram<PropertyValueResponse>(),
    telegram<PropertyValueWrite>(),
    telegram<RestartType0>(),
    telegram<RestartType1>(),
    telegram<RestartType1Response>(),
    telegram<RouterMemoryRead>(),
    telegram<RouterMemoryResponse>(),
    telegram<RouterMemoryWrite>(),
    telegram<RouterStatusRead>(),
    telegram<RouterStatusResponse>(),
    telegram<RouterStatusWrite>(),
    telegram<RoutingTableOpen>(),
    telegram<RoutingTableRead>(),
    telegram<RoutingTableResponse>(),
    telegram<RoutingTableWrite>(),
    telegram<SCF>(),
    telegram<SecureApdu>(),
    telegram<SystemNetworkParameterRead>(),
    telegram<SystemNetworkParameterResponse>(),
    telegram<SystemNetworkParameterWrite>(),
    telegram<TPDU>(),
    telegram<UserMemoryBitWrite>(),
    telegram<UserMemoryRead>(),
    telegram<UserMemoryResponse>(),
    telegram<UserMemoryWrite>(),
    telegram<UserMessageManufacturer0>(),
    telegram<UserMessageManufacturer1>(),
    telegram<UserMessageManufacturer2>(),
    telegram<UserMessageManufacturer3>(),
    telegram<UserMessageManufacturer4>(),
    telegram<UserMessageManufacturer5>(),
    telegram<UserMessageManufacturer6>(),
};
// TelegramMap numbers the rows by position, ADCRead 1 up to UserMessageManufacturer6 121, so a row
// put in the middle shifts the number of every row after it. This check sees only the count, not
// the order.
static_assert(std::size(Builders) == 121, "the telegram factory builds 121 telegrams");

/// The rows' indices ordered by the rows' names (byte for byte), sorted once: how the factory
/// finds a name. A name given twice would be found in its first row, the one TelegramMap
/// numbers. (Indices rather than row pointers: a standard container of pointers to the
/// exported class's rows would be exported with the class.)
using RowIndex = std::uint8_t;
// Indices 0 to 255 fit the octet. With more rows the cast in byName() would wrap, 256 becoming 0,
// and names would lead to the wrong builder; RowIndex must then be widened.
static_assert(std::size(Builders) <= 256, "a row index is one octet");
using RowOrder = std::array<RowIndex, std::size(Builders)>;

// The view points into the name's constant text, so comparing rows copies nothing. It also makes
// the comparison one of characters and not of pointers.
std::string_view rowName(RowIndex row)
{
    return Builders[row].name;
}

// The builder table itself cannot be searched by halves, since its order is that of the telegram
// numbers. In the sorted array, slot 55 holds row 57 (MFuncPropCon) and slot 57 holds row 55
// (MFuncPropStateReadCon), while the rows and their numbers stay where they are.
const RowOrder& byName()
{
    // Filled on the first call; the language makes concurrent first calls wait for the one that
    // sorts. Later calls only read the array, so lookups need no lock.
    static const RowOrder sorted = [] {
        RowOrder rows{};
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<RowIndex>(i);
        // Upper-case letters sort before lower-case ones, so GenericMPropWithoutData precedes
        // GenericMessage ('P' is 0x50, 'e' is 0x65). The search in factory() must compare in the
        // same way, or it would miss names that are present.
        std::stable_sort(rows.begin(), rows.end(), [](RowIndex a, RowIndex b) { return rowName(a) < rowName(b); });
        return rows;
    }();
    return sorted;
}

/// Where a field of the link frame lies: in the frame itself or in one of its control fields.
enum class LinkPart : std::uint8_t
{
    Frame,
    ControlField1,
    ControlField2
};

/// One field of the link frame: its part and its descriptor there.
struct LinkField
{
    // Selects the view the descriptor is applied to. A control field's descriptor counts from that
    // control field and not from the start of the link frame, so a wrong part would write into
    // another octet.
    LinkPart part;
    const FieldDescriptor* field;
};

/// How a link key's value is taken: exactly a byte vector, or converted to 8 or 16 bits.
enum class Conversion : std::uint8_t
{
    // Taken with extract, which accepts the exact type only; the two number forms use convert,
    // which also takes other numeric types and numeric text.
    Octets,
    UInt8,
    UInt16
};

/// One link key: its name, its conversion and the field it sets (the additional information for
/// Octets); `absentIsOne` makes 1 the value of an absent key.
struct LinkKey
{
    const char* key;
    Conversion conversion;
    LinkField target;
    // Only SystemBroadcastFlag sets this. For the other keys, absence means that the frame keeps
    // what it already holds.
    bool absentIsOne;
};

// Fits only a key with the Octets conversion, whose branch never looks at the target. With a
// number conversion, writeLinkField would dereference the null descriptor.
constexpr LinkField NoField{LinkPart::Frame, nullptr};

/// The link keys in the order they are applied: the additional information first of all fields
/// behind it, so that these land where it moves them.
constexpr LinkKey LinkKeys[] = {
    {"MessageCode", Conversion::UInt8, {LinkPart::Frame, &CemiMessage::MessageCode}, false},
    {"AdditionalInfo", Conversion::Octets, NoField, false},
    {"Source", Conversion::UInt16, {LinkPart::Frame, &CemiMessage::Source}, false},
    {"Destination", Conversion::UInt16, {LinkPart::Frame, &CemiMessage::Destination}, false},
    {"FrameTypeFlag", Conversion::UInt8, {LinkPart::ControlField1, &ControlField1::FrameTypeFlag}, false},
    {"RepeatFlag", Conversion::UInt8, {LinkPart::ControlField1, &ControlField1::RepeatFlag}, false},
    {"SystemBroadcastFlag", Conversion::UInt8, {LinkPart::ControlField1, &ControlField1::SystemBroadcastFlag}, true},
    {"Priority", Conversion::UInt8, {LinkPart::ControlField1, &ControlField1::Priority}, false},
    {"AcknowledgeRequestFlag", Conversion::UInt8, {LinkPart::ControlField1, &ControlField1::AcknowledgeRequestFlag},
     false},
    {"ConfirmFlag", Conversion::UInt8, {LinkPart::ControlField1, &ControlField1::ConfirmFlag}, false},
    {"DestinationAddressType", Conversion::UInt8,
     {LinkPart::ControlField2, &ControlField2::DestinationAddressType}, false},
    {"HopCount", Conversion::UInt8, {LinkPart::ControlField2, &ControlField2::HopCount}, false},
    {"ExtendedFrameFormat", Conversion::UInt8, {LinkPart::ControlField2, &ControlField2::ExtendedFrameFormat}, false},
};
// A new key needs this count changed, and its place in the table decides when it is applied: a
// field behind the additional information belongs after that row.
static_assert(std::size(LinkKeys) == 13, "thirteen link keys");

/// A value that the transport service leaves as it is.
constexpr std::int8_t Kept = -1;

/// The fields a transport service fixes beside its TPCI pattern, in the order they are written.
constexpr LinkField ServiceFields[] = {
    {LinkPart::ControlField2, &ControlField2::DestinationAddressType},
    {LinkPart::ControlField1, &ControlField1::SystemBroadcastFlag},
    {LinkPart::Frame, &CemiMessage::Destination},
};

/// One transport service: its name, its TPCI pattern and the values of the ServiceFields (Kept
/// for those it leaves alone).
struct TransportService
{
    const char* name;
    TpduKind kind;
    // The values stand in the order of ServiceFields. A row with fewer values than fields has the
    // rest set to 0 by the language, and 0 is a value to be written, so Kept must be spelled out.
    std::int8_t fields[std::size(ServiceFields)];
};

// Found by name, so the order of the rows is free here. DataSystemBroadcast with {1, 0, 0} gets
// destination address type 1, system-broadcast flag 0 and destination 0; DataBroadcast differs in
// leaving the flag to the link keys. The services with Kept throughout change the transport
// control octet alone.
constexpr TransportService TransportServices[] = {
    {"DataGroup", TpduKind::DataGroup, {1, Kept, Kept}},
    {"DataTagGroup", TpduKind::DataTagGroup, {Kept, Kept, Kept}},
    {"DataBroadcast", TpduKind::DataBroadcast, {1, Kept, 0}},
    {"DataSystemBroadcast", TpduKind::DataSystemBroadcast, {1, 0, 0}},
    {"DataIndividual", TpduKind::DataIndividual, {0, Kept, Kept}},
    {"DataConnected", TpduKind::DataConnected, {Kept, Kept, Kept}},
    {"Connect", TpduKind::Connect, {Kept, Kept, Kept}},
    {"Disconnect", TpduKind::Disconnect, {Kept, Kept, Kept}},
    {"Ack", TpduKind::Ack, {Kept, Kept, Kept}},
    {"Nack", TpduKind::Nack, {Kept, Kept, Kept}},
};

// Set up once with the file's other statics, so createTelegram_TL does not build the key text on
// each call.
const std::string& SeqNoKey = utility::lastingText("SeqNo");

/// Writes the field's low bits, the other bits of its octets kept.
void writeLinkField(LPDU& frame, const LinkField& target, std::uint16_t value)
{
    // The control fields are fetched from the frame at each write, so no position from before a
    // change of the additional information is reused. There is no default branch: a new LinkPart
    // without a case of its own would be dropped without an error.
    switch (target.part)
    {
    case LinkPart::Frame:
        FrameCodec::writeNumber(frame, *target.field, value);
        break;
    case LinkPart::ControlField1:
        FrameCodec::writeNumber(frame.getControlField1(), *target.field, value);
        break;
    case LinkPart::ControlField2:
        FrameCodec::writeNumber(frame.getControlField2(), *target.field, value);
        break;
    }
}

} // namespace

// Finds the name by halving the sorted index, about seven comparisons for 121 names, and runs that
// row's builder. Upper and lower case count as different. Exceptions from the builder pass through
// to the caller.
std::shared_ptr<AbstractProtocolFrame> factory(const std::string& name, const utility::PropertyCollection& collection)
{
    const RowOrder& rows = byName();
    const std::string_view wanted(name);
    // Yields the first slot whose name is not less than the wanted one. The comparison takes the
    // row first and the text second, as lower_bound calls it.
    const auto found = std::lower_bound(rows.begin(), rows.end(), wanted,
                                        [](RowIndex row, std::string_view text) { return rowName(row) < text; });
    // The slot found need not be a match: "ADCReadX" ends at ADCResponse, and a name behind all
    // others ends at rows.end(), which must be tested before it is dereferenced.
    if (found == rows.end() || rowName(*found) != wanted)
        return {};
    // The slot's content is the row number in Builders; the slot's own position is not, as the two
    // orders differ.
    return Builders[*found].build(collection);
}

Buffer factoryBuffer(const std::string& name, const utility::PropertyCollection& collection)
{
    const std::shared_ptr<AbstractProtocolFrame> frame = factory(name, collection);
    if (!frame)
        return Buffer();
    // The copy is needed because the frame, and its octets with it, goes away when this function
    // returns.
    return Buffer(frame->getPointer(), frame->getSize(), Buffer::Copy);
}

// The table is a compile-time constant, so it can be read even while other files' statics are
// being set up, and the pointer stays valid for the whole run.
const TelegramFactory::Builder* TelegramFactory::builders()
{
    return Builders;
}

// The table has no end marker, so whoever walks builders() needs this count as the limit.
std::size_t TelegramFactory::builderCount()
{
    return std::size(Builders);
}

// One pass over LinkKeys: fetch, skip if empty, convert, write. A value is converted before its
// field is touched, so a failing key leaves its own field unchanged while the keys before it stay
// written.
void createTelegram_LL(LPDU& frame, const utility::PropertyCollection& collection)
{
    // A default-constructed Var is empty, which is how an absent key is told from one that holds
    // 0: the 0 is written, the absent key is skipped.
    const Poco::Dynamic::Var none;
    const Poco::Dynamic::Var one(1u);
    Poco::Dynamic::Var value;
    for (const LinkKey& link : LinkKeys)
    {
        value = collection.getProperty(link.key, link.absentIsOne ? one : none);
        // Must come before the conversions, since Poco throws InvalidAccessException when an empty
        // Var is converted.
        if (value.isEmpty())
            continue;
        switch (link.conversion)
        {
        case Conversion::Octets:
            // Text or a number under this key fails with BadCastException, as extract does not
            // convert.
            frame.setAdditionalInfo(Buffer(value.extract<std::vector<std::uint8_t>>()));
            break;
        case Conversion::UInt8:
            // Poco checks the range: 255 passes and 256 throws a RangeException. A value that fits
            // 8 bits but not a narrower field is cut to the field's low bits without an error.
            writeLinkField(frame, link.target, value.convert<std::uint8_t>());
            break;
        case Conversion::UInt16:
            // A Source of 4353, as a number or as text, becomes 0x1101, the individual address
            // 1.1.1; 65536 is out of range and throws.
            writeLinkField(frame, link.target, value.convert<std::uint16_t>());
            break;
        }
    }
}

// Runs the link keys first so that the service has the last word: with "DataBroadcast", a
// Destination of 0x1101 in the collection is written and then replaced by 0.
void createTelegram_TL(LPDU& frame, const std::string& service, const utility::PropertyCollection& collection)
{
    createTelegram_LL(frame, collection);
    // Taken only after the link keys, because additional information moves the transport control
    // octet.
    TPDU& tpdu = frame.getTpdu();
    // Converted before the service is looked up, so a SeqNo of 300 throws even for "Connect",
    // which does not use it, and the link keys are written by then. A SeqNo of 17 passes, and the
    // 4-bit field keeps 1.
    const auto seqNo = collection.getProperty(SeqNoKey, Poco::Dynamic::Var(0)).convert<std::uint8_t>();
    const TransportService* found =
        std::find_if(std::begin(TransportServices), std::end(TransportServices),
                     [&service](const TransportService& s) { return service == s.name; });
    if (found == std::end(TransportServices))
        return;
    // DataConnected with SeqNo 3 puts 0x40 + (3 << 2) = 0x4C into bits 7-2 and leaves bits 1-0, so
    // an APDU already in the frame keeps its APCI.
    setTpduKind(tpdu, found->kind, seqNo);
    // The test for Kept has to precede the cast, which would turn -1 into 0xFFFF and write that.
    // The values that get through are 0 and 1.
    for (std::size_t i = 0; i < std::size(ServiceFields); ++i)
        if (found->fields[i] != Kept)
            writeLinkField(frame, ServiceFields[i], static_cast<std::uint16_t>(found->fields[i]));
}

// Sets no transport pattern. To combine it with a service on the same frame and collection, call
// createTelegram_TL last: this function applies the link keys again, so after
// "DataSystemBroadcast" an absent SystemBroadcastFlag would set the flag back from 0 to 1.
void createTelegram_AL(LPDU& frame, const std::string& telegram, const utility::PropertyCollection& collection)
{
    createTelegram_LL(frame, collection);
    // The telegram is built completely before setAPDU starts, so a failing telegram key leaves the
    // old APDU in place, though the link keys are already changed. Link and telegram keys share
    // one collection, so a key name used by both feeds both.
    frame.setAPDU(factoryBuffer(telegram, collection));
}

} // namespace tarvo::frame::knx
