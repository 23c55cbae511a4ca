#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameDescriptor.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::test {

using Bytes = std::vector<std::uint8_t>;
using Keys = std::vector<std::string>;

/// A decoded key as a test expects it; the Var's held type is the expected value type.
struct DecodedValue
{
    std::string key;
    Poco::Dynamic::Var value;
};

inline Poco::Dynamic::Var v8(std::uint8_t value)
{
    return value;
}
inline Poco::Dynamic::Var v16(std::uint16_t value)
{
    return value;
}
inline Poco::Dynamic::Var v32(std::uint32_t value)
{
    return value;
}
/// A signed 32-bit number (the form of values that are shown as plain numbers, not field widths).
inline Poco::Dynamic::Var i32(std::int32_t value)
{
    return value;
}
inline Poco::Dynamic::Var v64(std::uint64_t value)
{
    return value;
}
inline Poco::Dynamic::Var vbytes(Bytes value)
{
    return value;
}
inline Poco::Dynamic::Var vtext(const char* value)
{
    return std::string(value);
}

/// Keys and values in the order they are set.
using Entries = std::vector<std::pair<std::string, Poco::Dynamic::Var>>;

inline utility::PropertyCollection collectionOf(const Entries& entries)
{
    utility::PropertyCollection collection;
    for (const auto& [key, value] : entries)
        collection.setProperty(key, value);
    return collection;
}

/// Octets for the byte constructor and every key after the frame keys that their decoded form
/// must show, in order, with value and value type ("apci" first where the frame has one).
struct DecodeVector
{
    Bytes octets;
    std::vector<DecodedValue> expected;
};

/// What one frame class must do, checked by checkFrameRow.
struct FrameRow
{
    std::string name;
    std::string protocol; // "frame.protocol" of the decoded form
    bool hasApci;         // the decoded form shows "apci" before the field keys
    Bytes defaults;      // the default frame; its size is the default size
    std::size_t minSize; // the fewest octets the byte constructor takes: the default size, or fewer
    Keys fieldKeys;  // after "apci" where the frame has one
    bool roundTrips; // the decoded form builds the same frame again (not so where a key is masked)
    std::vector<DecodeVector> vectors;
    std::function<std::unique_ptr<frame::AbstractProtocolFrame>()> makeDefault;
    std::function<std::unique_ptr<frame::AbstractProtocolFrame>(std::uint8_t*, std::size_t, frame::Buffer::Mode)>
        makeFromBytes;
    std::function<std::unique_ptr<frame::AbstractProtocolFrame>(const utility::PropertyCollection&)> makeFromCollection;
    /// Only for frames with a variable part: the (size, capacity) constructor.
    std::function<std::unique_ptr<frame::AbstractProtocolFrame>(std::size_t, std::size_t)> makeSized;

    FrameRow& decodes(Bytes octets, std::vector<DecodedValue> expected)
    {
        vectors.push_back(DecodeVector{std::move(octets), std::move(expected)});
        return *this;
    }
};

template <class Frame>
FrameRow row(Bytes defaults, std::size_t minSize, Keys fieldKeys, bool roundTrips = true)
{
    FrameRow r{Frame::Descriptor.name,
               Frame::Descriptor.protocol,
               Frame::Descriptor.apciForm != frame::ApciForm::None,
               std::move(defaults),
               minSize,
               std::move(fieldKeys),
               roundTrips,
               {},
               [] { return std::make_unique<Frame>(); },
               [](std::uint8_t* data, std::size_t size, frame::Buffer::Mode mode) {
                   return std::make_unique<Frame>(data, size, mode);
               },
               [](const utility::PropertyCollection& collection) { return std::make_unique<Frame>(collection); },
               {}};
    if constexpr (Frame::Descriptor.hasTail() || Frame::Descriptor.hasMeasured())
        r.makeSized = [](std::size_t size, std::size_t capacity) { return std::make_unique<Frame>(size, capacity); };
    return r;
}

/// The octet vector a decoded or static form holds under key.
Bytes decodedBytes(const utility::PropertyCollection& collection, const std::string& key);

/// The decoded form of a Frame made over a copy of the octets.
template <class Frame>
utility::PropertyCollection decodedOver(Bytes octets)
{
    const Frame frame(octets.data(), octets.size(), frame::Buffer::Copy);
    utility::PropertyCollection collection;
    frame.toPropertyCollection(collection);
    return collection;
}

/// Expects the decoded key with the value and value type of `expected`.
void expectDecoded(const utility::PropertyCollection& decoded, const DecodedValue& expected);

/// The names of the rows whose class has the (size, capacity) constructor, in row order.
std::vector<std::string> sizedFrames(const std::vector<FrameRow>& rows);

/// The keys a decoded form writes, in the order in which it writes them.
Keys decodedKeys(const frame::AbstractProtocolFrame& frame, utility::PropertyCollection& collection);

/// Default octets and capacity, the minimum size in both byte modes (one octet less refused with
/// 0x7002), the sized constructor at the default size where there is one, the ordered keys of the
/// decoded form, the round trip through the collection constructor (which starts from the minimum
/// size) and every decode vector of the row.
void checkFrameRow(const FrameRow& row);

} // namespace tarvo::test
