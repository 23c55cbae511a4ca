/*
 * Checks how PropertyMeta keeps hints about a property as metadata entries of a
 * PropertyCollection. The tests write through the static setters or plant raw entries with
 * setPropertyMeta, then read back through the getters, which pins the stored names, the stored
 * types and the conversions. An entry is named by appending a suffix to the property key and lives
 * apart from the property's value. Enumerations are stored as a count plus numbered entries, so
 * rewriting a list with fewer items leaves old entries behind.
 */
#include "utility/PropertyMeta.h"

#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using tarvo::utility::PropertyCollection;
using tarvo::utility::PropertyMeta;

namespace {

// Suffixes are appended to this text, so ".ro" gives "knx.ip.routing.ro". The writers test spells
// such names out in full and has to change together with this value.
const std::string Key = "knx.ip.routing";

/// Expects call to throw exactly Exception with message.
template <typename Exception>
void expectThrowWithMessage(const std::function<void()>& call, const std::string& message)
{
    try
    {
        call();
        // ADD_FAILURE records the failure without throwing by default, so the handler below does
        // not see it. An exception of an unrelated type passes through to gtest, which fails the
        // test.
        ADD_FAILURE() << "no exception, expected '" << message << "'";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.message(), message);
        // Poco exceptions carry a numeric code that stays 0 unless the thrower passes one.
        EXPECT_EQ(e.code(), 0);
    }
}

} // namespace

TEST(PropertyMeta, KeyWithoutMetadataReadsDefaults)
{
    const PropertyCollection c;
    // Visibility is the one mark that defaults to true; the other marks read here must be set to
    // take effect.
    EXPECT_TRUE(PropertyMeta::isVisible(c, Key));
    EXPECT_FALSE(PropertyMeta::isReadOnly(c, Key));
    EXPECT_FALSE(PropertyMeta::isKnxAddress(c, Key));
    EXPECT_FALSE(PropertyMeta::isEnum(c, Key));
    EXPECT_FALSE(PropertyMeta::isFlag(c, Key));
    EXPECT_EQ(PropertyMeta::getSuffix(c, Key), "");
    EXPECT_EQ(PropertyMeta::getPreferredDisplayMode(c, Key), "");
    // From here on the caller supplies the fallback, and it must come back unchanged.
    EXPECT_EQ(PropertyMeta::getDescription(c, Key, "fallback"), "fallback");
    EXPECT_EQ(PropertyMeta::getAdditionalDescription(c, Key, "more"), "more");
    EXPECT_EQ(PropertyMeta::getSpecialEnum(c, Key, "none"), "none");
    EXPECT_EQ(PropertyMeta::getWriteableMode(c, Key, 3), 3u);
}

TEST(PropertyMeta, WritersStoreUnderKeyPointNameWithoutSignal)
{
    PropertyCollection c;
    int emitted = 0;
    // Declared after the counter, so it disconnects before the counter that the slot captures by
    // reference goes out of scope.
    boost::signals2::scoped_connection connection =
        c.getModifiedSignal().connect([&](const std::string&, const Poco::Dynamic::Var&) { ++emitted; });

    PropertyMeta::setDescription(c, Key, "Routing");
    PropertyMeta::setAdditionalDescription(c, Key, "More");
    PropertyMeta::setSuffix(c, Key, "ms");
    PropertyMeta::setPreferredDisplayMode(c, Key, "hex");
    PropertyMeta::setSpecialEnum(c, Key, "KnxKeyringProject");
    PropertyMeta::setVisible(c, Key, false);
    PropertyMeta::setReadOnly(c, Key, true);
    PropertyMeta::setWriteableMode(c, Key, 2);
    PropertyMeta::setMinimum(c, Key, 1);
    PropertyMeta::setMaximum(c, Key, 9);
    PropertyMeta::setKnxIndividualAddress(c, Key, true);

    EXPECT_EQ(emitted, 0);
    // Eleven setters have run and the collection still counts as empty, because isEmpty looks at
    // values and not at metadata.
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(PropertyMeta::getDescription(c, Key, ""), "Routing");
    EXPECT_EQ(PropertyMeta::getAdditionalDescription(c, Key, ""), "More");
    EXPECT_EQ(PropertyMeta::getSuffix(c, Key), "ms");
    EXPECT_EQ(PropertyMeta::getPreferredDisplayMode(c, Key), "hex");
    EXPECT_EQ(PropertyMeta::getSpecialEnum(c, Key, ""), "KnxKeyringProject");
    EXPECT_FALSE(PropertyMeta::isVisible(c, Key));
    EXPECT_TRUE(PropertyMeta::isReadOnly(c, Key));
    EXPECT_EQ(PropertyMeta::getWriteableMode(c, Key, 0), 2u);
    EXPECT_TRUE(PropertyMeta::isKnxAddress(c, Key));
    // The individual mark alone makes isKnxAddress true and must not leak into the group mark.
    EXPECT_FALSE(PropertyMeta::isKnxGroupAddress(c, Key));

    // Pins names and types that other readers of the raw metadata can meet. The numbers were
    // passed as int literals but must be stored unsigned, for example 1 as 1u under ".min".
    const std::vector<std::pair<std::string, Poco::Dynamic::Var>> stored{
        {"knx.ip.routing.ro", true},          {"knx.ip.routing.writeable_mode", 2u}, {"knx.ip.routing.min", 1u},
        {"knx.ip.routing.max", 9u},           {"knx.ip.routing.visible", false},
        {"knx.ip.routing.knx_address.is_individual", true},
    };
    for (const auto& [metaKey, value] : stored)
    {
        // The empty Var is the fallback, so a missing name fails the type check instead of passing
        // as some default value. The type is compared as well because 1 and 1u have the same text.
        const auto read = c.getPropertyMeta(metaKey, Poco::Dynamic::Var());
        EXPECT_EQ(read.type(), value.type()) << metaKey;
        EXPECT_EQ(read.toString(), value.toString()) << metaKey;
    }

    // Only the group mark set: still a KNX address.
    PropertyCollection group;
    PropertyMeta::setKnxGroupAddress(group, Key, true);
    EXPECT_TRUE(PropertyMeta::isKnxAddress(group, Key));
}

TEST(PropertyMeta, ReadersConvertButDescriptionsMustBeTexts)
{
    PropertyCollection c;
    // Raw entries bypass the typed setters: the number 42 reads as the suffix "42" and the text
    // "true" as a set mark, while a description that is not already a text is refused.
    c.setPropertyMeta(Key + ".suffix", 42);
    c.setPropertyMeta(Key + ".ro", std::string("true"));
    c.setPropertyMeta(Key + ".description", 42);
    EXPECT_EQ(PropertyMeta::getSuffix(c, Key), "42");
    EXPECT_TRUE(PropertyMeta::isReadOnly(c, Key));
    EXPECT_THROW(PropertyMeta::getDescription(c, Key, ""), Poco::BadCastException);

    c.setPropertyMeta(Key + ".writeable_mode", std::string("not a number"));
    // Expects the common base class, so the test does not depend on which Poco conversion error is
    // raised.
    EXPECT_THROW(PropertyMeta::getWriteableMode(c, Key, 0), Poco::Exception);
}

TEST(PropertyMeta, EnumerationReadsAndErrors)
{
    PropertyCollection c;
    // Two names share the value 1, which makes the lookup from value to index ambiguous on
    // purpose.
    PropertyMeta::setEnumValues(c, Key, {{"off", 0}, {"on", 1}, {"again on", 1}});
    EXPECT_TRUE(PropertyMeta::isEnum(c, Key));
    EXPECT_EQ(c.getPropertyMeta(Key + ".enum.count", 0).type(), typeid(uint64_t));

    // Starts with an item already in the list to show that getEnumValues appends and does not
    // clear its output.
    PropertyMeta::EnumItems items{{"kept", 7}};
    PropertyMeta::getEnumValues(c, Key, items);
    EXPECT_EQ(items, (PropertyMeta::EnumItems{{"kept", 7}, {"off", 0}, {"on", 1}, {"again on", 1}}));

    struct Case
    {
        uint32_t index;
        uint32_t value;
    };
    // Index 2 is "again on", so it gives 1, the same value as index 1.
    for (const Case& ok : {Case{0, 0}, Case{2, 1}})
        EXPECT_EQ(PropertyMeta::getEnumValue(c, Key, ok.index), ok.value);
    EXPECT_EQ(PropertyMeta::getEnumIndex(c, Key, 1), 1u); // shared value: the lower index

    // With three items the valid indexes are 0 to 2, so 3 is the first one refused.
    expectThrowWithMessage<Poco::Exception>([&] { PropertyMeta::getEnumValue(c, Key, 3); }, "Out of range");
    expectThrowWithMessage<Poco::Exception>([&] { PropertyMeta::getEnumIndex(c, Key, 42); },
                                            "No enum item with value 42 found");

    // A shorter list hides the stale third item.
    PropertyMeta::setEnumValues(c, Key, {{"a", 5}, {"b", 6}});
    PropertyMeta::EnumItems shorter;
    PropertyMeta::getEnumValues(c, Key, shorter);
    EXPECT_EQ(shorter, (PropertyMeta::EnumItems{{"a", 5}, {"b", 6}}));
    // The old entry is still stored, so the refusal of index 2 below comes from the count, now 2,
    // and not from a missing entry.
    EXPECT_TRUE(c.hasPropertyMetaKey(Key + ".enum.2.key"));
    expectThrowWithMessage<Poco::Exception>([&] { PropertyMeta::getEnumValue(c, Key, 2); }, "Out of range");

    // An empty list still marks the key as an enumeration.
    PropertyCollection empty;
    PropertyMeta::setEnumValues(empty, Key, {});
    EXPECT_TRUE(PropertyMeta::isEnum(empty, Key));
    PropertyMeta::EnumItems none;
    PropertyMeta::getEnumValues(empty, Key, none);
    EXPECT_TRUE(none.empty());
    expectThrowWithMessage<Poco::Exception>([&] { PropertyMeta::getEnumValue(empty, Key, 0); }, "Out of range");

    // A count that claims more items than were written.
    PropertyCollection broken;
    // The count promises item 0, but its entries do not exist. Reading it meets an empty Var, and
    // Poco's conversion error reaches the caller.
    broken.setPropertyMeta(Key + ".enum.count", 1);
    PropertyMeta::EnumItems unused;
    expectThrowWithMessage<Poco::InvalidAccessException>([&] { PropertyMeta::getEnumValues(broken, Key, unused); },
                                                         "Can not convert empty value.");
}

TEST(PropertyMeta, FlagDescriptionsReadsAndStaleEntries)
{
    PropertyCollection c;
    PropertyMeta::setFlagDescriptions(c, Key, {"bit 0", "bit 1", "bit 2"});
    // The second call replaces only the first text; those for bits 1 and 2 stay in the collection.
    PropertyMeta::setFlagDescriptions(c, Key, {"new 0"});
    EXPECT_TRUE(PropertyMeta::isFlag(c, Key));

    PropertyMeta::FlagDescriptions texts{"kept"};
    PropertyMeta::getFlagDescriptions(c, Key, texts);
    // The list reader follows the new count of 1 and appends to what the caller passed in, so
    // neither stale text shows up.
    EXPECT_EQ(texts, (PropertyMeta::FlagDescriptions{"kept", "new 0"}));
    EXPECT_EQ(PropertyMeta::getFlagDescription(c, Key, 0), "new 0");
    EXPECT_EQ(PropertyMeta::getFlagDescription(c, Key, 2), "bit 2"); // stale, not checked against the count
    // Index 3 was never written, so this fails on the empty value and not on a range check as the
    // enumeration getter does.
    expectThrowWithMessage<Poco::InvalidAccessException>([&] { PropertyMeta::getFlagDescription(c, Key, 3); },
                                                         "Can not convert empty value.");
}

TEST(PropertyMeta, MetadataSurvivesValueRemovalAndCopies)
{
    PropertyCollection c;
    c.setProperty(Key, true);
    PropertyMeta::setReadOnly(c, Key, true);
    // Removing the value, and clearing the whole collection below, must leave the metadata in
    // place.
    c.removeProperty(Key);
    EXPECT_TRUE(PropertyMeta::isReadOnly(c, Key));
    c.clear();
    // The copy is made after clear(), so the mark can only have come across with the metadata.
    EXPECT_TRUE(PropertyMeta::isReadOnly(PropertyCollection(c), Key));
}
