/*
 * Pins the behaviour of a keyed store of Poco dynamic values: lookup and defaults, prefix
 * selection, joining, metadata, copying, text output and the signal sent on writes. Inputs are
 * built from plain string maps, and whole contents are turned back into such maps, so one
 * comparison also catches entries that should not be there. A recorder connected to a collection
 * notes its emissions in order, which separates the writes that notify from those that stay
 * silent. The later tests deal with locking, overriding the store and moving values in without a
 * copy.
 */
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using tarvo::utility::createPropertyCollection;
using tarvo::utility::PropertyCollection;
using tarvo::utility::simplifiedTypeName;
using tarvo::utility::takeIntoVar;
using Poco::Dynamic::Var;

namespace {

using Entries = std::map<std::string, std::string>;

/// Every entry of a collection, values converted to text, for whole-content comparisons.
Entries entriesOf(const PropertyCollection& collection)
{
    Entries entries;
    std::vector<std::string> keys;
    // keys works on names alone, so the values are fetched one by one. Converting an empty Var
    // throws, which means this helper suits only collections without empty values.
    collection.keys(keys);
    for (const auto& key : keys)
        entries[key] = collection.getProperty(key).convert<std::string>();
    return entries;
}

PropertyCollection collectionOf(const Entries& entries)
{
    // Values go in as std::string, so the metadata stays empty and no handler is connected while
    // the collection is filled.
    PropertyCollection collection;
    for (const auto& [key, value] : entries)
        collection.setProperty(key, value);
    return collection;
}

/// Records every emission of a collection's modified signal for its own lifetime.
struct SignalRecorder
{
    // The slot holds this, so a recorder must stay where it was built; the scoped connection,
    // which cannot be copied, prevents copies. Values are kept as text so that numbers and strings
    // compare alike.
    explicit SignalRecorder(PropertyCollection& collection)
        : connection(collection.getModifiedSignal().connect(
              [this](const std::string& key, const Var& value) { calls.emplace_back(key, value.toString()); }))
    {
    }

    // Declared before the connection on purpose: members are destroyed in reverse order, so the
    // slot is disconnected before the list it appends to goes away.
    std::vector<std::pair<std::string, std::string>> calls;
    boost::signals2::scoped_connection connection;
};

} // namespace

TEST(PropertyCollection, GetThrowsNotFoundNamingTheKeyAndDefaultsOnlyWhenMissing)
{
    PropertyCollection collection;
    // This entry is present but holds no value, which is a different state from a missing key in
    // the checks below.
    collection.setProperty("empty", Var());

    try
    {
        collection.getProperty("knx.missing");
        FAIL() << "no exception";
    }
    catch (const Poco::NotFoundException& e)
    {
        // The message is the bare key; displayText puts the exception's own name, "Not found", in
        // front of it.
        EXPECT_EQ(e.message(), "knx.missing");
        EXPECT_EQ(e.displayText(), "Not found: knx.missing");
        EXPECT_EQ(e.code(), 0);
    }
    // The default is handed back without being stored, as the following check for the key shows.
    EXPECT_EQ(collection.getProperty("knx.missing", 7).convert<int>(), 7);
    EXPECT_FALSE(collection.hasPropertyKey("knx.missing"));

    // A present key with an empty value is not replaced by the default.
    EXPECT_TRUE(collection.getProperty("empty", 7).isEmpty());
    // Asked about a key, isEmpty does not tell an empty value from a missing one. Without a key it
    // asks about the collection, which has one entry here although that entry is empty.
    EXPECT_TRUE(collection.isEmpty("empty"));
    EXPECT_TRUE(collection.isEmpty("knx.missing"));
    EXPECT_FALSE(collection.isEmpty());
}

TEST(PropertyCollection, ValuesAreStoredAsCopiesAndKeysAreExactTexts)
{
    PropertyCollection collection;
    std::vector<uint8_t> bytes{1, 2, 3};
    collection.setProperty("frame.data", bytes);
    // Growing the source after the write must not show in the stored list, which still has three
    // elements.
    bytes.push_back(4);
    // An empty text is a valid key, and upper and lower case make two different keys.
    collection.setProperty("", std::string("empty key"));
    collection.setProperty("Key", 1);
    collection.setProperty("key", 2);

    EXPECT_EQ(collection.getProperty("frame.data").extract<std::vector<uint8_t>>(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(collection.getProperty("").toString(), "empty key");
    EXPECT_EQ(collection.getProperty("Key").convert<int>(), 1);
    EXPECT_EQ(collection.getProperty("key").convert<int>(), 2);
}

TEST(PropertyCollection, KeysListsByPrefixInByteOrderAndAppends)
{
    // The entries are given out of order on purpose. In byte order "knx.ip" comes first as the
    // shorter text, then "knx.ip.routing", because '.' (0x2E) sorts before 'x' (0x78) in
    // "knx.ipx".
    const PropertyCollection collection =
        collectionOf({{"knx.ip.routing", "1"}, {"knx.ipx", "2"}, {"knx.ip", "3"}, {"knx.usb", "4"}, {"a", "5"}});

    struct Case
    {
        std::string prefix;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"", {"a", "knx.ip", "knx.ip.routing", "knx.ipx", "knx.usb"}},
        // The prefix test is textual: "knx.ip" also matches "knx.ipx".
        {"knx.ip", {"knx.ip", "knx.ip.routing", "knx.ipx"}},
        {"knx.ip.", {"knx.ip.routing"}},
        {"nothing", {}},
    };
    for (const auto& c : cases)
    {
        // A list that is not empty beforehand shows that keys appends and leaves earlier elements
        // in place.
        std::vector<std::string> out{"kept"};
        collection.keys(c.prefix, out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << "prefix '" << c.prefix << "'";
    }

    std::vector<std::string> twice;
    collection.keys(twice);
    collection.keys(twice);
    // Five keys are appended twice without removing duplicates, which makes ten. A caller that
    // reuses a list has to clear it first.
    EXPECT_EQ(twice.size(), 10u);
}

TEST(PropertyCollection, CreateFromTextParsesKeyValuePieces)
{
    struct Case
    {
        std::string text;
        Entries expected;
    };
    // The text is cut at commas, and a piece counts only when it has exactly one colon. "a:b:c"
    // has two and "alone" has none, so both are dropped without an error, as are empty pieces.
    // Either side of the colon may be empty, blanks are kept on both sides, and of two equal keys
    // the later one wins.
    const std::vector<Case> cases{
        {"", {}},
        {"a:1", {{"a", "1"}}},
        {"a:1,b:2", {{"a", "1"}, {"b", "2"}}},
        {"a:1,a:2", {{"a", "2"}}},
        {"a:", {{"a", ""}}},
        {":v", {{"", "v"}}},
        {"a:b:c,d:4", {{"d", "4"}}},
        {"alone,,x:1,", {{"x", "1"}}},
        {" a : 1 ", {{" a ", " 1 "}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entriesOf(createPropertyCollection(c.text)), c.expected) << "text '" << c.text << "'";

    // Nothing is converted: a number stays a text.
    EXPECT_TRUE(createPropertyCollection("n:12").getProperty("n").isString());
}

TEST(PropertyCollection, JoinAppliesPrefixesAndOverwriteRule)
{
    // The key "knxx" is there to tell the prefix "knx." from "knx", and the destination already
    // holds both knx.a and new.knx.a, so a clash can arise with and without a new prefix.
    const PropertyCollection source = collectionOf({{"knx.a", "s1"}, {"knx.b", "s2"}, {"knxx", "s3"}, {"other", "s4"}});
    const Entries destinationStart{{"knx.a", "d1"}, {"new.knx.a", "d2"}};

    struct Case
    {
        std::string filterPrefix;
        std::string newPrefix;
        bool overwrite;
        Entries expected;
    };
    // A new prefix is put in front with a dot, so knx.a becomes new.knx.a. The overwrite rule
    // looks at that resulting key: with "new" and no overwriting, new.knx.a keeps d2 while
    // new.knx.b is added as s2. The destination's knx.a keeps d1 even with overwriting, because
    // the source entry lands under another name.
    const std::vector<Case> cases{
        {"", "", true, {{"knx.a", "s1"}, {"knx.b", "s2"}, {"knxx", "s3"}, {"other", "s4"}, {"new.knx.a", "d2"}}},
        {"", "", false, {{"knx.a", "d1"}, {"knx.b", "s2"}, {"knxx", "s3"}, {"other", "s4"}, {"new.knx.a", "d2"}}},
        {"knx.", "", true, {{"knx.a", "s1"}, {"knx.b", "s2"}, {"new.knx.a", "d2"}}},
        {"knx", "", false, {{"knx.a", "d1"}, {"knx.b", "s2"}, {"knxx", "s3"}, {"new.knx.a", "d2"}}},
        // The filter prefix stays part of the key under the new prefix.
        {"knx.", "new", false, {{"knx.a", "d1"}, {"new.knx.a", "d2"}, {"new.knx.b", "s2"}}},
        {"knx.", "new", true, {{"knx.a", "d1"}, {"new.knx.a", "s1"}, {"new.knx.b", "s2"}}},
        {"none", "new", true, {{"knx.a", "d1"}, {"new.knx.a", "d2"}}},
    };
    for (const auto& c : cases)
    {
        // A fresh destination for every case keeps the results independent of their order.
        PropertyCollection destination = collectionOf(destinationStart);
        SignalRecorder recorder(destination);
        destination.join(c.filterPrefix, c.newPrefix, source, c.overwrite);
        EXPECT_EQ(entriesOf(destination), c.expected)
            << "filter '" << c.filterPrefix << "' new '" << c.newPrefix << "' overwrite " << c.overwrite;
        // Entries arriving through join cause no emission, unlike those written by filter or
        // setProperty.
        EXPECT_TRUE(recorder.calls.empty());
    }
}

TEST(PropertyCollection, JoinShortFormsAndMetadataStayBehind)
{
    PropertyCollection source = collectionOf({{"knx.a", "1"}, {"x", "2"}});
    // Metadata sits in a map of its own, next to the values, and join copies the values alone.
    source.setPropertyMeta("knx.a.description", std::string("d"));

    PropertyCollection filtered;
    // Without a new prefix the keys arrive unchanged.
    filtered.join("knx.", source, true);
    EXPECT_EQ(entriesOf(filtered), (Entries{{"knx.a", "1"}}));

    PropertyCollection all;
    all.join(source, false);
    EXPECT_EQ(entriesOf(all), entriesOf(source));
    EXPECT_TRUE(all.getMetaMap().empty());
}

TEST(PropertyCollection, FilterWritesThroughTargetSetPropertyKeepingKeys)
{
    PropertyCollection source = collectionOf({{"input.a", "1"}, {"input.b", "2"}, {"inputs", "3"}, {"output.c", "4"}});
    source.setPropertyMeta("input.a.ro", true);

    PropertyCollection target;
    SignalRecorder recorder(target);
    // The dot matters: "input." leaves out "inputs". The matching keys keep their prefix in the
    // target.
    source.filter("input.", target);

    EXPECT_EQ(entriesOf(target), (Entries{{"input.a", "1"}, {"input.b", "2"}}));
    // The target's signal fires once for each entry, in key order, so handlers on the target learn
    // of filtered values. Code that needs a silent transfer has to use join.
    EXPECT_EQ(recorder.calls, (std::vector<std::pair<std::string, std::string>>{{"input.a", "1"}, {"input.b", "2"}}));
    EXPECT_FALSE(target.hasPropertyMetaKey("input.a.ro"));

    PropertyCollection everything;
    // An empty prefix matches every key and so copies all the values.
    source.filter("", everything);
    EXPECT_EQ(entriesOf(everything), entriesOf(source));
}

TEST(PropertyCollection, ModifiedSignalFiresOnEverySetPropertyOnly)
{
    PropertyCollection collection;
    SignalRecorder recorder(collection);

    collection.setProperty("a", 1);
    // No comparison with the old value takes place, so a handler that needs real changes has to
    // compare for itself.
    collection.setProperty("a", 1); // equal value: emitted again
    collection.setProperty("b", std::string("x"));
    EXPECT_EQ(recorder.calls, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"a", "1"}, {"b", "x"}}));

    recorder.calls.clear();
    // From here on the contents change by other means, and none of them may reach the recorder:
    // joining, removing, writing metadata, clearing and assigning. A handler that mirrors the
    // collection therefore misses these changes.
    collection.join(collectionOf({{"c", "3"}}), true);
    collection.removeProperty("a");
    collection.setPropertyMeta("b.description", std::string("text"));
    collection.setMetaMap({});
    collection.clear();
    collection = collectionOf({{"d", "4"}});
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(entriesOf(collection), (Entries{{"d", "4"}}));
}

TEST(PropertyCollection, NamedAndTemporaryValuesAreStoredAlike)
{
    // A temporary value is taken over rather than copied; the stored entry, the slot's view of
    // it and a named source are what a copy gives.
    PropertyCollection collection;
    SignalRecorder recorder(collection);
    const Var named = std::string("kept");
    collection.setProperty("named", named);
    collection.setProperty("temporary", Var(std::string("first")));
    collection.setProperty("temporary", 7); // over an entry that holds another type
    // The signal belongs to the store itself, so the unsafe form emits as well.
    collection.setPropertyUnsafe("unsafe", Var(std::string("held")));

    EXPECT_EQ(named.toString(), "kept");
    EXPECT_EQ(recorder.calls, (std::vector<std::pair<std::string, std::string>>{
                                  {"named", "kept"}, {"temporary", "first"}, {"temporary", "7"}, {"unsafe", "held"}}));
    EXPECT_EQ(entriesOf(collection), (Entries{{"named", "kept"}, {"temporary", "7"}, {"unsafe", "held"}}));
    // The entry takes the type of the new value; the int is not converted to the string type held
    // before.
    EXPECT_EQ(collection.getProperty("temporary").type(), typeid(int));
}

TEST(PropertyCollection, AnOverrideOfTheStoreSeesNamedAndTemporaryValues)
{
    // The one virtual store is what every write goes through: a subclass that overrides it sees
    // temporaries too, and its call of the base store still takes a temporary over.
    struct Counting : PropertyCollection
    {
        using PropertyCollection::setPropertyUnsafe;
        // Declaring this name hides the base class's overloads of it within Counting. The
        // using-declaration in front brings them back, so the call with std::move further down can
        // still choose among them.
        void setPropertyUnsafe(const std::string& key, const Var& value) override
        {
            // The text is noted before the base call, because that call may take over the contents
            // of value even though it arrives as a const reference.
            seen.push_back(key + "=" + value.toString());
            PropertyCollection::setPropertyUnsafe(key, value);
        }
        std::vector<std::string> seen;
    };
    Counting collection;
    SignalRecorder recorder(collection);
    const Var named = std::string("kept");
    collection.setProperty("named", named);
    collection.setProperty("temporary", Var(std::string("taken")));
    Var handed = 7;
    collection.setPropertyUnsafe("unsafe", std::move(handed));

    // setProperty reaches the override as well, so the three writes are seen in order, whichever
    // form the caller used.
    EXPECT_EQ(collection.seen, (std::vector<std::string>{"named=kept", "temporary=taken", "unsafe=7"}));
    EXPECT_EQ(named.toString(), "kept");
    // The moved Var is left empty, which shows that its content was taken over and not copied,
    // even with the override in between.
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(recorder.calls, (std::vector<std::pair<std::string, std::string>>{
                                  {"named", "kept"}, {"temporary", "taken"}, {"unsafe", "7"}}));
    EXPECT_EQ(entriesOf(collection), (Entries{{"named", "kept"}, {"temporary", "taken"}, {"unsafe", "7"}}));
}

TEST(PropertyCollection, SlotConnectedAfterEarlierWritesSeesEveryLaterOne)
{
    // The signal is made on first use: writes before that reach nobody, and a slot connected
    // afterwards is called for every write from then on, until it is disconnected.
    PropertyCollection collection;
    // Nobody has asked for the signal yet, so this write is stored without anyone being told.
    collection.setProperty("before", 1);
    {
        // The recorder disconnects at the end of this block, and the write of "again" after it has
        // to reach the second recorder alone.
        SignalRecorder recorder(collection);
        collection.setProperty("after", 2);
        collection.setProperty("before", 3);
        EXPECT_EQ(recorder.calls, (std::vector<std::pair<std::string, std::string>>{{"after", "2"}, {"before", "3"}}));
    }
    SignalRecorder second(collection);
    collection.setProperty("again", 4);
    EXPECT_EQ(second.calls, (std::vector<std::pair<std::string, std::string>>{{"again", "4"}}));
    // One slot is left: the first recorder's connection ended with its block.
    EXPECT_EQ(collection.getModifiedSignal().num_slots(), 1u);
    EXPECT_EQ(entriesOf(collection), (Entries{{"after", "2"}, {"again", "4"}, {"before", "3"}}));
}

TEST(PropertyCollection, HandlerMayReadUnderTheLockWithUnsafeAccess)
{
    PropertyCollection collection;
    std::string seen;
    // The handler refers to two locals; the scoped connection is declared after them and so is
    // destroyed first. It uses the unsafe read because it runs inside setProperty, while the lock
    // is held.
    boost::signals2::scoped_connection connection = collection.getModifiedSignal().connect(
        [&](const std::string& key, const Var&) { seen = collection.getPropertyUnsafe(key).toString(); });
    collection.setProperty("k", std::string("stored"));
    // The handler read the new value back from the collection, so the value is stored before the
    // signal is sent.
    EXPECT_EQ(seen, "stored");
}

TEST(PropertyCollection, CopyCarriesValuesAndMetadataButNoHandlers)
{
    PropertyCollection original = collectionOf({{"a", "1"}});
    original.setPropertyMeta("a.description", std::string("first"));
    SignalRecorder originalRecorder(original);

    PropertyCollection copy(original);
    SignalRecorder copyRecorder(copy);
    copy.setProperty("b", 2);
    // The copy has its own signal: writing to it reaches its recorder and not the one on the
    // original. A single slot on the copy shows that the original's connection was not carried
    // over.
    EXPECT_TRUE(originalRecorder.calls.empty());
    EXPECT_EQ(copyRecorder.calls.size(), 1u);
    EXPECT_EQ(copy.getModifiedSignal().num_slots(), 1u);
    EXPECT_EQ(copy.getPropertyMeta("a.description", Var()).toString(), "first");
    EXPECT_FALSE(original.hasPropertyKey("b"));

    // Assignment keeps the destination's own handlers and emits nothing.
    copy = original;
    // The count is still 1 after the assignment and rises to 2 only with the next setProperty, so
    // the handler stayed connected but heard nothing of the replaced contents.
    EXPECT_EQ(copyRecorder.calls.size(), 1u);
    copy.setProperty("c", 3);
    EXPECT_EQ(copyRecorder.calls.size(), 2u);
    // Assignment replaces the contents and does not merge them, so the "b" written to the copy
    // earlier is gone.
    EXPECT_FALSE(copy.hasPropertyKey("b"));

    // A deliberate self-assignment, made through a reference; it is a no-op.
    const PropertyCollection& itself = copy;
    copy = itself;
    // An assignment that cleared its destination before reading the source would lose "c" here.
    EXPECT_TRUE(copy.hasPropertyKey("c"));

    // The vector copies its elements from the list, and the copy of original has no slot although
    // original itself still has one.
    std::vector<PropertyCollection> list{original, copy};
    EXPECT_EQ(list[0].getModifiedSignal().num_slots(), 0u);
}

TEST(PropertyCollection, ClearAndRemoveLeaveMetadata)
{
    PropertyCollection collection = collectionOf({{"a", "1"}, {"b", "2"}});
    collection.setPropertyMeta("a.ro", true);
    collection.setPropertyMeta("b.ro", false);

    collection.removeProperty("a");
    // Removing a key that was never set is allowed and does nothing.
    collection.removeProperty("never");
    EXPECT_FALSE(collection.hasPropertyKey("a"));
    EXPECT_TRUE(collection.hasPropertyMetaKey("a.ro"));

    collection.clear();
    EXPECT_TRUE(collection.isEmpty());
    EXPECT_EQ(collection.getMetaMap().size(), 2u);
    // The stored true comes back although the default is false, so the answer cannot be the
    // default. The value the metadata describes is long gone by now.
    EXPECT_TRUE(collection.getPropertyMeta("a.ro", false).convert<bool>());
    EXPECT_EQ(collection.getPropertyMeta("zz", 9).convert<int>(), 9);
}

TEST(PropertyCollection, RawAccessUnderExplicitLock)
{
    PropertyCollection collection = collectionOf({{"b", "2"}, {"a", "1"}});
    // Iteration and getMap give direct access to the map, so the caller holds the lock around
    // them. The normal accessor is used again only after unlock.
    collection.lock();
    std::vector<std::string> keys;
    for (const auto& entry : collection)
        keys.push_back(entry.first);
    // getMap gives the live map: the entry added here is found by getProperty afterwards. It comes
    // after the loop, so it is not among the collected keys.
    collection.getMap()["c"] = 3;
    collection.unlock();
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(collection.getProperty("c").convert<int>(), 3);
}

TEST(PropertyCollection, TextFormsRenderEveryEntryInKeyOrder)
{
    PropertyCollection collection;
    EXPECT_EQ(collection.toString(), "");

    // The keys are set out of order to show that the output follows key order. Each entry becomes
    // key, two colons, the rendered value and a line end, and the uint8_t 10 shows both forms, "10
    // = 0x0A".
    collection.setProperty("u8", static_cast<uint8_t>(10));
    collection.setProperty("bytes", std::vector<uint8_t>{0x01, 0xAB});
    collection.setProperty("text", std::string("hello"));
    EXPECT_EQ(collection.toString(), "bytes::01 AB\ntext::hello\nu8::10 = 0x0A\n");
    // The typed form places the type name in brackets between the value and the line end.
    EXPECT_EQ(collection.toStringWithType(),
              "bytes::01 AB(Type:std::vector of type:unsigned char)\n"
              "text::hello(Type:std::string)\n"
              "u8::10 = 0x0A(Type:unsigned char)\n");
}

TEST(PropertyCollection, SimplifiedTypeNames)
{
    // Names follow the underlying C++ type, so uint16_t reads "unsigned short" and uint32_t
    // "unsigned int". An empty Var reports void as its type.
    const std::vector<std::pair<Var, std::string>> cases{
        {Var(std::string("x")), "std::string"},
        {Var(std::vector<uint16_t>{1}), "std::vector of type:unsigned short"},
        {Var(std::vector<std::vector<uint8_t>>{}), "std::vector of type:std::vector<unsigned char"},
        {Var(true), "bool"},
        {Var(static_cast<uint32_t>(1)), "unsigned int"},
        {Var(), "void"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(simplifiedTypeName(value), expected);
}

TEST(PropertyCollection, TakeIntoVarMovesTheContentsInsteadOfCopyingThem)
{
    std::vector<uint8_t> bytes(64, 0x5A);
    // The address is noted before the move. The same address inside the Var afterwards proves that
    // the buffer changed owner, which comparing the contents could not show.
    const uint8_t* const storage = bytes.data();
    const Var heldBytes = takeIntoVar(std::move(bytes));
    // Fatal, because extract throws when the held type is not exactly the requested one.
    ASSERT_EQ(heldBytes.type(), typeid(std::vector<uint8_t>));
    EXPECT_EQ(heldBytes.extract<std::vector<uint8_t>>().data(), storage) << "the same octets, not a copy";
    EXPECT_EQ(heldBytes.extract<std::vector<uint8_t>>(), std::vector<uint8_t>(64, 0x5A));
    EXPECT_TRUE(bytes.empty());

    // Forty characters are more than common string implementations keep inside the object, so the
    // text lies in separate storage that a move can hand over. A short text would be copied and
    // its address would change.
    std::string text(40, 'k');
    const char* const characters = text.data();
    PropertyCollection collection;
    collection.setProperty("name", takeIntoVar(std::move(text)));
    // The address can match only if this accessor gives the stored value itself and setProperty
    // took the temporary over without copying the characters.
    EXPECT_EQ(collection.getPropertyUnsafe("name").extract<std::string>().data(), characters);
    EXPECT_EQ(collection.getProperty("name").toString(), std::string(40, 'k'));
    EXPECT_EQ(simplifiedTypeName(collection.getProperty("name")), "std::string");
}
