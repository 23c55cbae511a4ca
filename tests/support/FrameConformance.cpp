/*
 * Runs one frame class through its table row: default construction, byte input at and below the
 * minimum size, the sized constructor where there is one, decoding, rebuilding from the decoded
 * form, and the row's decode vectors. Decoding goes through decodedKeys, which fills the caller's
 * collection and returns the key order, so it has to run before values are read from that
 * collection.
 */
#include "support/FrameConformance.h"

#include "frame/FrameException.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

namespace tarvo::test {

namespace {

// Lists are compared element by element, so this order is part of what is checked.
const Keys FrameKeys{"frame.data", "frame.size", "frame.protocol", "frame.name"};

} // namespace

void expectDecoded(const utility::PropertyCollection& decoded, const DecodedValue& expected)
{
    SCOPED_TRACE(expected.key);
    ASSERT_TRUE(decoded.hasPropertyKey(expected.key));
    const Poco::Dynamic::Var actual = decoded.getProperty(expected.key);
    // Types are compared first because text hides width: an 8-bit 5 and a 16-bit 5 both print as
    // "5".
    ASSERT_EQ(actual.type(), expected.value.type());
    if (expected.value.type() == typeid(Bytes))
        EXPECT_EQ(actual.extract<Bytes>(), expected.value.extract<Bytes>());
    else
        EXPECT_EQ(actual.toString(), expected.value.toString());
}

std::vector<std::string> sizedFrames(const std::vector<FrameRow>& rows)
{
    std::vector<std::string> sized;
    for (const FrameRow& r : rows)
        if (r.makeSized)
            sized.push_back(r.name);
    return sized;
}

namespace {

void checkVector(const FrameRow& row, const DecodeVector& vector)
{
    SCOPED_TRACE(::testing::PrintToString(vector.octets));
    // A mutable copy, declared before the frame so that it outlives it: in Reference mode the
    // frame works on this storage.
    Bytes octets = vector.octets;
    const auto frame = row.makeFromBytes(octets.data(), octets.size(), frame::Buffer::Reference);
    utility::PropertyCollection decoded;
    Keys expectedKeys = FrameKeys;
    for (const DecodedValue& value : vector.expected)
        expectedKeys.push_back(value.key);
    EXPECT_EQ(decodedKeys(*frame, decoded), expectedKeys);
    EXPECT_EQ(decoded.getProperty("frame.data").extract<Bytes>(), vector.octets);
    EXPECT_EQ(decoded.getProperty("frame.size").extract<std::uint64_t>(), vector.octets.size());
    for (const DecodedValue& value : vector.expected)
        expectDecoded(decoded, value);
    EXPECT_EQ(octets, vector.octets); // decoding a view leaves the caller's octets alone
}

} // namespace

Bytes decodedBytes(const utility::PropertyCollection& collection, const std::string& key)
{
    return collection.getProperty(key).extract<Bytes>();
}

Keys decodedKeys(const frame::AbstractProtocolFrame& frame, utility::PropertyCollection& collection)
{
    Keys keys;
    // Connected before decoding so that no key is missed; the scoped connection drops the lambda,
    // which refers to the local list, when this function returns.
    boost::signals2::scoped_connection c = collection.getModifiedSignal().connect(
        [&keys](const std::string& key, const Poco::Dynamic::Var&) { keys.push_back(key); });
    frame.toPropertyCollection(collection);
    return keys;
}

void checkFrameRow(const FrameRow& r)
{
    SCOPED_TRACE(r.name);
    const std::size_t defaultSize = r.defaults.size();
    const auto frame = r.makeDefault();
    EXPECT_EQ(frame->getVector(), r.defaults);
    EXPECT_EQ(frame->getCapacity(), defaultSize);
    EXPECT_TRUE(frame->isValid());

    // minimum size (the default octets cut to it) accepted in both modes, one octet less refused with 0x7002
    Bytes octets = r.defaults;
    ASSERT_LE(r.minSize, defaultSize);
    // Keeps minSize - 1 below from wrapping: with 0 it would become the largest size_t.
    ASSERT_GE(r.minSize, 1u);
    EXPECT_NO_THROW(r.makeFromBytes(octets.data(), r.minSize, frame::Buffer::Copy));
    EXPECT_NO_THROW(r.makeFromBytes(octets.data(), r.minSize, frame::Buffer::Reference));
    try
    {
        r.makeFromBytes(octets.data(), r.minSize - 1, frame::Buffer::Copy);
        // Without this, a constructor that throws nothing would pass unnoticed.
        ADD_FAILURE() << "short input accepted";
    }
    catch (const frame::BufferTooSmallException& e)
    {
        EXPECT_EQ(e.code(), 0x7002);
    }

    if (r.makeSized)
    {
        // Size and capacity differ so that swapping or merging them shows: a 10-octet default asks
        // for capacity 14.
        const auto sized = r.makeSized(defaultSize, defaultSize + 4);
        EXPECT_EQ(sized->getVector(), r.defaults);
        EXPECT_EQ(sized->getCapacity(), defaultSize + 4);
    }

    // the exact ordered key list of the decoded form
    utility::PropertyCollection decoded;
    // Builds the full order: the four frame keys, "apci" if the row has it, then the field keys.
    Keys expected = FrameKeys;
    if (r.hasApci)
        expected.push_back("apci");
    expected.insert(expected.end(), r.fieldKeys.begin(), r.fieldKeys.end());
    EXPECT_EQ(decodedKeys(*frame, decoded), expected);
    EXPECT_EQ(decoded.getProperty("frame.name").toString(), r.name);
    EXPECT_EQ(decoded.getProperty("frame.protocol").toString(), r.protocol);
    EXPECT_EQ(decoded.getProperty("frame.size").extract<std::uint64_t>(), defaultSize);

    if (r.roundTrips)
    {
        // Rebuilds from the collection that decodedKeys filled above, so this step depends on that
        // call.
        EXPECT_EQ(r.makeFromCollection(decoded)->getVector(), r.defaults);
    }

    for (const DecodeVector& vector : r.vectors)
        checkVector(r, vector);
}

} // namespace tarvo::test
