/*
 * Turns the data octets of a Vexo service frame into properties. decodeVexoSubService finds the
 * sub service's row in Decodings, and whether the item count is zero picks one of the row's two
 * decoders. Item lists run through walkItems, steered by a constant ItemList per kind; single
 * codes run through decodeCode, and parameter bytes are read one by one. The decoders share
 * nothing but the collection they write to, so keys written before a failure stay there.
 */
#include "frame/vexo/VexoSubServiceDecoder.h"

#include "frame/FrameCodec.h"
#include "frame/vexo/DatapointDescriptionItem.h"
#include "frame/vexo/DatapointValueItem.h"
#include "frame/vexo/DescriptionStringItem.h"
#include "frame/vexo/ServerItem.h"
#include "frame/vexo/SetDatapointValueItem.h"
#include "frame/vexo/VexoDatapointCommand.h"
#include "frame/vexo/VexoDatapointConfig.h"
#include "frame/vexo/VexoDatapointFilter.h"
#include "frame/vexo/VexoDatapointState.h"
#include "frame/vexo/VexoDatapointType.h"
#include "frame/vexo/VexoErrorCode.h"
#include "frame/vexo/VexoServerItem.h"
#include "frame/vexo/VexoValueType.h"
#include "knx/CodeTable.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"
#include "utility/TextUtilities.h"

#include <Poco/Dynamic/Var.h>

#include <string>

namespace tarvo::frame::vexo {

namespace {

using utility::PropertyCollection;

/// One key that an item list adds to each decoded item: a text for one of the item's codes.
template <class Item>
struct ExtraKey
{
    const char* key;
    /// The value from the item and its number (start item + n, modulo 65536).
    Poco::Dynamic::Var (*value)(const Item& item, std::uint16_t number);
};

/// One kind of item list: how its items are measured, counted, named and described.
template <class Item>
struct ItemList
{
    /// The item's own length is its fixed part plus this field's value (none: the fixed part).
    const FieldDescriptor* lengthField;
    // Key that receives the item count as the frame states it.
    const char* countKey;
    // Follows the zero-based position in the item's key: the first server item is "0_item",
    // whatever the start item is.
    const char* suffix;
    // Follows the one-based position in the meta text, so key "0_item" reads "1. Item".
    const char* description;
    // Only the first extraCount entries are filled. The others hold null function pointers, so
    // extraCount must match the initialiser.
    ExtraKey<Item> extras[3];
    std::size_t extraCount;
};

// Named arrays, because a string literal cannot be a template argument and decodeCode takes its
// key as one.
constexpr char ErrorCodeKey[] = "error_code";
constexpr char FilterKey[] = "filter";
const std::string& ByteCountKey = utility::lastingText("#_byte");
constexpr const char* DescriptionSuffix = ":description";

constexpr ItemList<ServerItem> ServerItems{
    &ServerItem::DataLength, "#_item", "_item", ". Item",
    {{"id:description", [](const ServerItem& item, std::uint16_t) -> Poco::Dynamic::Var {
          return VexoServerItem::getDescription(item.getId());
      }}},
    1};

constexpr ItemList<SetDatapointValueItem> SetDatapointValues{
    &SetDatapointValueItem::Length, "#_dp", "_dp", ". Datapoint",
    {{"command:description", [](const SetDatapointValueItem& item, std::uint16_t) -> Poco::Dynamic::Var {
          return VexoDatapointCommand::getDescription(item.getCommand());
      }}},
    1};

// These items have no length field, so each one is exactly its fixed part and the next follows
// directly behind it.
constexpr ItemList<DatapointDescriptionItem> DatapointDescriptions{
    nullptr, "#_dp", "_dp", ". Datapoint",
    {{"value_type:description", [](const DatapointDescriptionItem& item, std::uint16_t) -> Poco::Dynamic::Var {
          return VexoValueType::getDescription(item.getValueType());
      }},
     {"config_flags:description", [](const DatapointDescriptionItem& item, std::uint16_t) -> Poco::Dynamic::Var {
          return VexoDatapointConfig::getDescription(item.getConfigFlags());
      }},
     {"dpt:description", [](const DatapointDescriptionItem& item, std::uint16_t) -> Poco::Dynamic::Var {
          return VexoDatapointType::getDescription(item.getDpt());
      }}},
    3};

constexpr ItemList<DatapointValueItem> DatapointValues{
    &DatapointValueItem::Length, "#_dp", "_dp", ". Datapoint",
    {{"state:description", [](const DatapointValueItem& item, std::uint16_t) -> Poco::Dynamic::Var {
          return VexoDatapointState::getDescription(item.getState());
      }}},
    1};

// The id comes from the walk, not from the item's octets: start item 10 gives the third string id
// 12.
constexpr ItemList<DescriptionStringItem> DescriptionStrings{
    &DescriptionStringItem::StringLength, "#_dp", "_dp", ". Datapoint",
    {{"id", [](const DescriptionStringItem&, std::uint16_t number) -> Poco::Dynamic::Var { return number; }},
     {"description:description", [](const DescriptionStringItem& item, std::uint16_t) -> Poco::Dynamic::Var {
          // Latin-1 octets up to the first zero octet
          return utility::latin1ToUtf8(item.getString(DescriptionStringItem::Description.octet, item.getStringLength()));
      }}},
    2};

/// Every item of the list in turn, each a view into the data cut to its own length, decoded
/// afresh and joined under its item key without overwriting.
template <class Item>
void walkItems(PropertyCollection& collection, const Buffer& data, std::uint16_t startItem,
               std::uint16_t numberOfItems, const ItemList<Item>& list)
{
    // Written before the first item is read, so a list that breaks off still shows the stated
    // count, which can exceed the items decoded.
    collection.setProperty(list.countKey, numberOfItems);
    std::size_t offset = 0;
    for (std::uint16_t n = 0; n < numberOfItems; ++n)
    {
        // The view first spans all remaining octets, because the item's length is known only once
        // its length field has been read.
        Buffer rest = data.getBuffer(offset);
        Item item(rest.getPointer(), rest.getSize(), Buffer::Reference);
        const std::size_t length = list.lengthField != nullptr ? FrameCodec::readNumber(item, *list.lengthField) : 0;
        // Cuts the view to this item before it is decoded, so that it cannot take in octets of the
        // next one. With a fixed part of 3 octets and a length field of 2, the item is 5 octets
        // long. A length past the end throws here.
        item.setSize(Item::Descriptor.minSize + length);

        const std::string key = std::to_string(n) + list.suffix;
        utility::PropertyMeta::setDescription(collection, key, std::to_string(n + 1) + list.description);
        // Each item is decoded into its own collection and joined last. An item that fails in
        // decoding therefore leaves its description entry but none of its decoded keys.
        PropertyCollection decoded;
        item.toPropertyCollection(decoded);
        // The cast wraps the sum: start item 0xFFFF with n = 1 gives number 0.
        const auto number = static_cast<std::uint16_t>(startItem + n);
        for (std::size_t i = 0; i < list.extraCount; ++i)
            decoded.setProperty(list.extras[i].key, list.extras[i].value(item, number));
        collection.join("", key, decoded, false);
        // Uses the size after the cut, so the next round starts right behind this item. Octets
        // left after the last counted item are not decoded.
        offset += item.getSize();
    }
}

// Binds a list as a template argument, so that each kind of list gets a plain function of the
// Decoder type and fits in the table. The list must be a constant with static storage.
template <const auto& List>
void decodeItems(PropertyCollection& collection, const Buffer& data, std::uint16_t startItem,
                 std::uint16_t numberOfItems)
{
    walkItems(collection, data, startItem, numberOfItems, List);
}

/// The first octet of the data as a code with its text.
template <const char* Key, std::string (*Describe)(unsigned char)>
void decodeCode(PropertyCollection& collection, const Buffer& data, std::uint16_t, std::uint16_t)
{
    // Empty data throws here, before either key is written.
    const std::uint8_t code = data.get(0);
    const std::string key = Key;
    collection.setProperty(key, static_cast<std::uint32_t>(code));
    collection.setProperty(key + DescriptionSuffix, Describe(code));
}

// Gives the error text lookup the exact function type that decodeCode's Describe parameter asks
// for.
std::string describeError(unsigned char code)
{
    return VexoErrorCode::getDescription(code);
}

// The item count is taken as the number of octets. If data is shorter, the first missing octet
// throws after its description entry was set, and the bytes before it stay.
void decodeParameterBytes(PropertyCollection& collection, const Buffer& data, std::uint16_t,
                          std::uint16_t numberOfItems)
{
    collection.setProperty(ByteCountKey, numberOfItems);
    for (std::uint16_t n = 0; n < numberOfItems; ++n)
    {
        const std::string key = std::to_string(n) + "_byte";
        utility::PropertyMeta::setDescription(collection, key, std::to_string(n + 1) + ". Byte");
        collection.setProperty(key, data.get(n));
    }
}

using Decoder = void (*)(PropertyCollection&, const Buffer&, std::uint16_t, std::uint16_t);

/// What a sub service's data holds, without items and with them.
struct SubServiceDecoding
{
    // Rows are in ascending order of this code; a new row goes in at its place.
    unsigned int code;
    Decoder withoutItems;
    Decoder withItems;
};

constexpr Decoder ErrorCode = &decodeCode<ErrorCodeKey, &describeError>;
constexpr Decoder Filter = &decodeCode<FilterKey, &VexoDatapointFilter::getDescription>;

// Where the columns differ, a count of zero means the response carries an error code instead of
// items: 0x85 with count 0 gives "error_code", with count 3 three datapoint values. Rows with a
// list in both columns write just a count of 0 when there are no items. The set responses 0x82 and
// 0x86 read an error code whatever the count says.
constexpr SubServiceDecoding Decodings[] = {
    {0x02, &decodeItems<ServerItems>, &decodeItems<ServerItems>},               // SetServerItem.req
    {0x05, Filter, Filter},                                                      // GetDatapointValue.req
    {0x06, &decodeItems<SetDatapointValues>, &decodeItems<SetDatapointValues>}, // SetDatapointValue.req
    {0x81, ErrorCode, &decodeItems<ServerItems>},                                // GetServerItem.res
    {0x82, ErrorCode, ErrorCode},                                                // SetServerItem.res
    {0x83, ErrorCode, &decodeItems<DatapointDescriptions>},                      // GetDatapointDescription.res
    {0x84, ErrorCode, &decodeItems<DescriptionStrings>},                         // GetDescriptionString.res
    {0x85, ErrorCode, &decodeItems<DatapointValues>},                            // GetDatapointValue.res
    {0x86, ErrorCode, ErrorCode},                                                // SetDatapointValue.res
    {0x87, ErrorCode, &decodeParameterBytes},                                    // GetParameterByte.res
    {0xC1, &decodeItems<DatapointValues>, &decodeItems<DatapointValues>},       // DatapointValue.ind
    {0xC2, &decodeItems<ServerItems>, &decodeItems<ServerItems>},               // ServerItem.ind
};
TARVO_KNX_ASCENDING_TABLE(Decodings);

} // namespace

void decodeVexoSubService(utility::PropertyCollection& collection, std::uint8_t subService, std::uint16_t startItem,
                          std::uint16_t numberOfItems, const std::vector<std::uint8_t>& data)
{
    const SubServiceDecoding* decoding =
        knx::CodeTable::find(knx::CodeSpan<SubServiceDecoding>(Decodings), subService);
    if (decoding == nullptr)
        return;
    // Owns the octets that the item views refer to, so it must live until the decoder returns.
    const Buffer octets(data);
    const Decoder decoder = numberOfItems == 0 ? decoding->withoutItems : decoding->withItems;
    decoder(collection, octets, startItem, numberOfItems);
}

} // namespace tarvo::frame::vexo
