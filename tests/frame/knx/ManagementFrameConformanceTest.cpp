#include "frame/FrameException.h"
#include "frame/knx/ADCRead.h"
#include "frame/knx/ADCResponse.h"
#include "frame/knx/AuthorizeRequest.h"
#include "frame/knx/AuthorizeResponse.h"
#include "frame/knx/KeyResponse.h"
#include "frame/knx/KeyWrite.h"
#include "frame/knx/PropertyValueRead.h"
#include "frame/knx/PropertyValueResponse.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;
using Keys = std::vector<std::string>;

namespace {

/// The keys a decoded form writes, in the order in which it writes them.
Keys decodedKeys(const AbstractProtocolFrame& frame, PropertyCollection& collection)
{
    Keys keys;
    boost::signals2::scoped_connection c = collection.getModifiedSignal().connect(
        [&keys](const std::string& key, const Poco::Dynamic::Var&) { keys.push_back(key); });
    frame.toPropertyCollection(collection);
    return keys;
}

struct Row
{
    std::string name;
    Bytes defaults;
    std::size_t minSize;
    Keys fieldKeys; // after "apci"
    bool roundTrips; // the decoded form builds the same frame again (not so where a key is masked)
    std::function<std::unique_ptr<AbstractProtocolFrame>()> makeDefault;
    std::function<std::unique_ptr<AbstractProtocolFrame>(std::uint8_t*, std::size_t, Buffer::Mode)> makeFromBytes;
    std::function<std::unique_ptr<AbstractProtocolFrame>(const PropertyCollection&)> makeFromCollection;
};

template <class Frame>
Row row(Bytes defaults, std::size_t minSize, Keys fieldKeys, bool roundTrips = true)
{
    return Row{Frame::Spec.name,
               std::move(defaults),
               minSize,
               std::move(fieldKeys),
               roundTrips,
               [] { return std::make_unique<Frame>(); },
               [](std::uint8_t* data, std::size_t size, Buffer::Mode mode) {
                   return std::make_unique<Frame>(data, size, mode);
               },
               [](const PropertyCollection& collection) { return std::make_unique<Frame>(collection); }};
}

std::vector<Row> rows()
{
    return {
        row<PropertyValueRead>({0x03, 0xD5, 0, 0, 0x10, 0x01}, 6,
                               {"object_index", "property_id", "nr_of_elem", "start_index"}),
        row<PropertyValueResponse>({0x03, 0xD6, 0, 0, 0x10, 0x01}, 6,
                                   {"object_index", "property_id", "nr_of_elem", "start_index", "data"}),
        row<AuthorizeRequest>({0x03, 0xD1, 0, 0, 0, 0, 0}, 7, {"key"}, false),
        row<AuthorizeResponse>({0x03, 0xD2, 0}, 3, {"level"}),
        row<KeyWrite>({0x03, 0xD3, 0, 0, 0, 0, 0}, 7, {"level", "key"}, false),
        row<KeyResponse>({0x03, 0xD4, 0}, 3, {"level"}),
        row<ADCRead>({0x01, 0x80, 0}, 3, {"channel_nr", "read_count"}),
        row<ADCResponse>({0x01, 0xC0, 0, 0, 0}, 5, {"channel_nr", "read_count", "sum"}),
    };
}

} // namespace

TEST(ManagementFrameConformanceTest, EveryClass)
{
    for (const Row& r : rows())
    {
        SCOPED_TRACE(r.name);
        const auto frame = r.makeDefault();
        EXPECT_EQ(frame->getVector(), r.defaults);
        EXPECT_EQ(frame->getCapacity(), r.minSize);
        EXPECT_TRUE(frame->isValid());

        // minimum size accepted in both modes, one octet less refused with 0x7002
        Bytes octets = r.defaults;
        ASSERT_EQ(octets.size(), r.minSize);
        EXPECT_NO_THROW(r.makeFromBytes(octets.data(), octets.size(), Buffer::Copy));
        EXPECT_NO_THROW(r.makeFromBytes(octets.data(), octets.size(), Buffer::Reference));
        try
        {
            r.makeFromBytes(octets.data(), octets.size() - 1, Buffer::Copy);
            ADD_FAILURE() << "short input accepted";
        }
        catch (const BufferTooSmallException& e)
        {
            EXPECT_EQ(e.code(), 0x7002);
        }

        // the exact ordered key list of the decoded form
        PropertyCollection decoded;
        Keys expected{"frame.data", "frame.size", "frame.protocol", "frame.name", "apci"};
        expected.insert(expected.end(), r.fieldKeys.begin(), r.fieldKeys.end());
        EXPECT_EQ(decodedKeys(*frame, decoded), expected);
        EXPECT_EQ(decoded.getProperty("frame.name").toString(), r.name);
        EXPECT_EQ(decoded.getProperty("frame.protocol").toString(), "knx");
        EXPECT_EQ(decoded.getProperty("frame.size").extract<std::uint64_t>(), r.minSize);

        if (r.roundTrips)
        {
            EXPECT_EQ(r.makeFromCollection(decoded)->getVector(), r.defaults);
        }
    }
}
