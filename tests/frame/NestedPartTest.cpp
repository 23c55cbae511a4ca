/*
 * Checks how the keys of one decoded frame are joined into another collection under a prefix. Keys
 * already in the target win over those of the part, and a part that throws while decoding leaves
 * the target as it was, reported only by the return value.
 */
#include "frame/AbstractProtocolFrame.h"
#include "frame/NestedPart.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using tarvo::frame::AbstractProtocolFrame;
using tarvo::frame::joinNestedPart;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

/// A part that writes one key and then fails, as a part with an unreadable octet may.
class FailingPart final : public AbstractProtocolFrame
{
public:
    void toPropertyCollection(PropertyCollection& collection) const override
    {
        // One key is written before the throw, so a join that passed on partial results would show
        // it.
        collection.setProperty("first", 1);
        throw Poco::DataException("unreadable");
    }
};

} // namespace

TEST(NestedPart, JoinsThePartsKeysUnderThePrefixWithoutOverwriting)
{
    PropertyCollection target;
    // A text value cannot be mistaken for the size the part itself would report.
    target.setProperty("part.frame.size", std::string("kept"));
    const AbstractProtocolFrame part(Bytes{1, 2, 3});
    EXPECT_TRUE(joinNestedPart(target, "part", part));
    EXPECT_EQ(target.getProperty("part.frame.data").extract<Bytes>(), (Bytes{1, 2, 3}));
    EXPECT_EQ(target.getProperty("part.frame.size").toString(), "kept");
    EXPECT_FALSE(target.hasPropertyKey("frame.data"));
}

TEST(NestedPart, APartThatFailsAddsNothingAndThrowsNothing)
{
    PropertyCollection target;
    target.setProperty("own", 7);
    EXPECT_FALSE(joinNestedPart(target, "part", FailingPart()));
    std::vector<std::string> keys;
    target.keys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"own"}));
}
