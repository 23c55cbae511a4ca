/*
 * Checks the decoder that turns octets into a PropertyCollection, with the protocol either named
 * or detected from the octets. Corpus frames must give the same keys both ways, a table pins keys
 * and failures of special inputs, and altered or random octets may fail only with a few known
 * exceptions. The position of a name in Names is its type number less one, and type 0 means not
 * recognised. Collections are compared through texts, which turns their values into strings.
 * "frame.data" and "frame.size" are the raw keys that remain when nothing is decoded.
 */
#include "frame/FrameDecoder.h"

#include "access/core/KnxPacket.h"
#include "frame/FrameException.h"
#include "support/RandomBytes.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using tarvo::frame::decode;
using tarvo::frame::detectFrameType;
using tarvo::frame::getFrameType;
using tarvo::test::hex;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

// File names are appended directly, so the slash at the end is needed.
const std::string CorpusDir = std::string(TARVO_TEST_SOURCE_DIR) + "/frame/corpus/";

// The order counts: the tests expect type i + 1 for entry i, so "knx" is 1, "ft12" is 7 and
// "vexo.host_security" is 9. A new name must stand at the place of its type.
const std::vector<std::string> Names = {"knx",   "KNXnet/IP", "usb",           "stack_rpc",         "vexo.tcp",
                                        "vexo",  "ft12",      "Zd VEXOnet/IP", "vexo.host_security"};

/// One seed frame of the corpus: its file, its protocol name, the type detected from it.
struct CorpusEntry
{
    std::string file;
    std::string protocol;
    // 0 marks a frame that detection leaves alone and that only its protocol name decodes.
    int detected;
    Bytes octets;
};

// A file that cannot be opened gives an empty vector and no error; the corpus test checks for that
// itself.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the manifest: one entry per line with file, protocol and type number, while blank lines
// and lines starting with # are skipped. A missing manifest gives an empty list, so each caller
// has to check that there are entries before it relies on the loop.
std::vector<CorpusEntry> corpus()
{
    std::vector<CorpusEntry> entries;
    std::ifstream manifest(CorpusDir + "MANIFEST");
    std::string line;
    while (std::getline(manifest, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        CorpusEntry entry;
        // Fields end at a tab and not at a blank, because a protocol name such as "Zd VEXOnet/IP"
        // contains one.
        std::getline(fields, entry.file, '\t');
        std::getline(fields, entry.protocol, '\t');
        fields >> entry.detected;
        entry.octets = readFile(CorpusDir + entry.file);
        entries.push_back(std::move(entry));
    }
    return entries;
}

/// The collection as comparable texts: byte vectors in hexadecimal, other values as their text.
std::map<std::string, std::string> texts(const PropertyCollection& collection)
{
    std::vector<std::string> keys;
    collection.keys(keys);
    std::map<std::string, std::string> out;
    for (const std::string& key : keys)
    {
        const Poco::Dynamic::Var value = collection.getProperty(key);
        // The prefix keeps a byte vector apart from a string that happens to hold the same digits.
        // An empty vector becomes "bytes " with nothing after it.
        out[key] = value.type() == typeid(Bytes) ? "bytes " + tarvo::test::hexText(value.extract<Bytes>())
                                                 : value.toString();
    }
    return out;
}

// Exceptions from decode pass through to the caller, which decides whether they are allowed.
PropertyCollection decodedByName(const Bytes& octets, const std::string& protocol)
{
    PropertyCollection collection;
    decode(collection, octets.data(), octets.size(), protocol);
    return collection;
}

PropertyCollection decodedByDetection(const Bytes& octets)
{
    PropertyCollection collection;
    decode(collection, octets.data(), octets.size());
    return collection;
}

} // namespace

TEST(FrameDecoderNames, EachNameGivesItsTypeAndNothingElseMatches)
{
    for (std::size_t i = 0; i < Names.size(); ++i)
        EXPECT_EQ(getFrameType(Names[i]), static_cast<int>(i + 1)) << Names[i];
    // Matching is exact in case, blanks and length. The last entry has four characters with a zero
    // at the end, so a comparison that stops at the zero would wrongly take it for "knx".
    for (const std::string& other : std::vector<std::string>{"", "KNX", "Knx", "knx ", " knx", "knxnet/ip", "USB", "vexo.TCP", "Zd VEXOnet/IP ",
                                    "vexo.host", "ft1.2", "stack-rpc", std::string("knx\0", 4)})
        EXPECT_EQ(getFrameType(other), 0) << '"' << other << '"';
}

TEST(FrameDecoderCorpus, EachFrameDetectsAsItsTypeAndDecodesAsByItsName)
{
    const std::vector<CorpusEntry> entries = corpus();
    // Without this check a missing corpus would let the loop pass without testing anything.
    ASSERT_GE(entries.size(), 40u) << "corpus missing below " << CorpusDir;
    for (const CorpusEntry& entry : entries)
    {
        SCOPED_TRACE(entry.file);
        ASSERT_FALSE(entry.octets.empty());
        EXPECT_EQ(detectFrameType(entry.octets.data(), entry.octets.size()), entry.detected);
        PropertyCollection byName;
        ASSERT_NO_THROW(byName = decodedByName(entry.octets, entry.protocol));
        // The two raw keys are there even when nothing was decoded, so a real decode must give
        // more than two.
        EXPECT_GT(texts(byName).size(), 2u) << "only the raw keys";
        if (entry.detected != 0)
        {
            // Ties the two manifest columns together: the type detected must be the one that
            // belongs to the protocol name.
            EXPECT_EQ(getFrameType(entry.protocol), entry.detected);
            EXPECT_EQ(texts(decodedByDetection(entry.octets)), texts(byName));
        }
        else
        {
            // Reached by name only: detection leaves the raw octets.
            const auto raw = texts(decodedByDetection(entry.octets));
            EXPECT_EQ(raw.size(), 2u);
            EXPECT_EQ(raw.at("frame.size"), std::to_string(entry.octets.size()));
        }
    }
}

namespace {

// These constants are initialised from top to bottom. UsbReport copies LDataInd, and DecodeCases
// further down uses them all, so they must keep their place before it.
const Bytes LDataInd = hex("29 00 BC E0 11 01 09 01 01 00 80");
const Bytes ServerItems = hex("F0 81 00 35 00 03 00 35 01 07 00 36 04 AA BB CC DD 00 37 02 11 22");
// ServerItems with octets 13 to 16, AA BB CC DD, set to zero; the length is the same. This is what
// the decoded "frame.data" has to show.
const Bytes ServerItemsHidden = hex("F0 81 00 35 00 03 00 35 01 07 00 36 04 00 00 00 00 00 37 02 11 22");
const Bytes Wrapper = hex("C0 00 00 00 00 00 07 F0 01 00 00 00 01 A1 A2 A3 A4");
const Bytes SearchRequestV2 = hex("06 20 02 01 00 0E 08 01 C0 A8 01 0A 0E 57");
// 11 leading octets and the 11 of LDataInd make 22; resize fills the rest with zeros up to 64.
const Bytes UsbReport = [] {
    Bytes report = hex("01 13 13 00 08 00 0B 01 03 00 00");
    report.insert(report.end(), LDataInd.begin(), LDataInd.end());
    report.resize(64);
    return report;
}();

/// Decoding by detection when no protocol is given.
const char* const ByDetection = nullptr;

/// One decode and what it must give: keys with their texts and keys that must be absent, or
/// the failure's text; rawOnly: nothing but "frame.data" and "frame.size".
struct DecodeCase
{
    const char* what;
    Bytes octets;
    const char* protocol;
    // Only the listed keys are compared; others may be present unless rawOnly is set.
    std::map<std::string, std::string> keys;
    std::vector<std::string> absent;
    // Null means that the decode must succeed. Otherwise it must throw with exactly this text, and
    // no keys are checked.
    const char* failure;
    bool rawOnly;
};

// Numbers appear as decimal text: 0x29 gives message_code "41", and 0xF0 and 0x81 give the
// services "240" and "129". The 17 octets of the wrapper split into 7 leading ones, 6 of
// encapsulated data and 4 of authentication code. Names that match no type fall back to detection.
// Empty input depends on the name: it throws under "knx" but gives the raw keys by detection and
// under "vexo.host_security".
const DecodeCase DecodeCases[] = {
    {"empty input by detection", {}, ByDetection, {{"frame.data", "bytes "}, {"frame.size", "0"}}, {}, nullptr, true},
    {"empty input by knx", {}, "knx", {}, {}, "Index is out of bounds", false},
    {"a name in another case detects", LDataInd, "KNX", {{"message_code", "41"}, {"frame.protocol", "knx"}}, {}, nullptr, false},
    {"a name with a blank detects", LDataInd, "knx ", {{"message_code", "41"}}, {}, nullptr, false},
    {"the empty name detects", LDataInd, "", {{"message_code", "41"}}, {}, nullptr, false},
    {"F0 by knx: cEMI keys, then the Vexo keys with the client key zeroed",
     ServerItems,
     "knx",
     {{"frame.protocol", "vexo"},
      {"frame.name", "GetServerItem.res"},
      {"main_service", "240"},
      {"sub_service", "129"},
      {"frame.data", "bytes " + tarvo::test::hexText(ServerItemsHidden)},
      {"data", "bytes " + tarvo::test::hexText(Bytes(ServerItemsHidden.begin() + 6, ServerItemsHidden.end()))}},
     {},
     nullptr,
     false},
    {"a one-octet F0 by knx is a reset indication", hex("F0"), "knx",
     {{"frame.protocol", "knx"}, {"message_code", "240"}}, {"main_service"}, nullptr, false},
    {"the wrapper is not detected", Wrapper, ByDetection, {{"frame.size", "17"}}, {}, nullptr, true},
    {"the wrapper by name",
     Wrapper,
     "vexo.host_security",
     {{"frame.protocol", "vexo.host_security"},
      {"frame.name", "VexoSecureWrapper"},
      {"main_service", "192"},
      {"encapsulated_data", "bytes F0 01 00 00 00 01"},
      {"message_authentication_code", "bytes A1 A2 A3 A4"}},
     {},
     nullptr,
     false},
    {"the wrapper labelled by the cEMI writer", Wrapper, "knx",
     {{"frame.protocol", "vexo.host_security"}, {"frame.name", "VexoSecureWrapper"}}, {}, nullptr, false},
    {"the failure frame by name", hex("C1 CE"), "vexo.host_security",
     {{"frame.protocol", "vexo.host_security"}, {"failure_code", "206"}}, {}, nullptr, false},
    {"C2 under the host-security name", hex("C2 01 02"), "vexo.host_security", {{"frame.size", "3"}}, {}, nullptr, true},
    {"a wrapper of 10 octets under the host-security name", hex("C0 00 00 00 00 00 07 A1 A2 A3"), "vexo.host_security",
     {{"frame.size", "10"}}, {}, nullptr, true},
    {"empty input under the host-security name", {}, "vexo.host_security", {{"frame.size", "0"}}, {}, nullptr, true},
    {"version 0x20 is not detected", SearchRequestV2, ByDetection, {{"frame.size", "14"}}, {}, nullptr, true},
    {"version 0x20 under KNXnet/IP", SearchRequestV2, "KNXnet/IP", {}, {},
     "Invalid frame type, unable to create a ServiceFrame", false},
    {"version 0x20 under Zd VEXOnet/IP", SearchRequestV2, "Zd VEXOnet/IP",
     {{"frame.name", "SearchRequest"}, {"header.version", "32"}}, {}, nullptr, false},
    {"the USB report by detection", UsbReport, ByDetection, {{"frame.size", "64"}}, {}, nullptr, false},
    {"the FT1.2 reset request by detection", hex("10 40 40 16"), ByDetection,
     {{"frame.name", "FixedLengthFrame"}, {"frame.protocol", "ft12"}}, {"message_code"}, nullptr, false},
    {"a short USB report by name", hex("01 13 13"), "usb", {}, {}, "Buffer size mismatch", false},
};

} // namespace

TEST(FrameDecoderEdgeCases, DecodeGivesTheKeysOrTheFailure)
{
    for (const DecodeCase& c : DecodeCases)
    {
        SCOPED_TRACE(c.what);
        PropertyCollection collection;
        try
        {
            // A null protocol must not reach the overload with a name, so detection takes the call
            // without one.
            if (c.protocol == ByDetection)
                decode(collection, c.octets.data(), c.octets.size());
            else
                decode(collection, c.octets.data(), c.octets.size(), c.protocol);
            // Reached only when decode returned, so a row that expects a failure is reported here.
            EXPECT_EQ(c.failure, nullptr) << "no failure";
        }
        catch (const Poco::Exception& e)
        {
            // Must come before the comparison, which would otherwise build a string from a null
            // pointer.
            ASSERT_NE(c.failure, nullptr) << e.displayText();
            // The frame exceptions carry their text as their name.
            EXPECT_EQ(e.message().empty() ? std::string(e.name()) : e.message(), c.failure);
            continue;
        }
        const auto decoded = texts(collection);
        // A missing key shows up as "(absent)" in the failure message, where at alone would throw
        // and end the test.
        for (const auto& [key, text] : c.keys)
            EXPECT_EQ(decoded.count(key) ? decoded.at(key) : "(absent)", text) << key;
        for (const std::string& key : c.absent)
            EXPECT_EQ(decoded.count(key), 0u) << key;
        if (c.rawOnly)
        {
            EXPECT_EQ(decoded.size(), 2u);
        }
    }
}

TEST(FrameDecoderEdgeCases, DetectionGivesTheTypeOfItsFirstAcceptingTest)
{
    // The order of the detector's tests shows in pairs: 10 40 40 16 is type 7, while 10 40 40 17
    // differs only in its last octet and falls through to type 1. A lone F0 is type 0 here,
    // although the name "knx" decodes it.
    const std::vector<std::pair<Bytes, int>> cases = {
        {{}, 0},
        {LDataInd, 1},
        {UsbReport, 3},
        {ServerItems, 6},
        {Wrapper, 0},
        {hex("C1 CE"), 0},
        {SearchRequestV2, 0},
        {hex("F0"), 0},
        {hex("E5"), 7},
        // The FT1.2 fixed frame before the cEMI test, which would take it as an L_Raw.req.
        {hex("10 40 40 16"), 7},
        {hex("10 7B 01 16"), 7},
        // Four octets from 0x10 that are no FT1.2 frame are the cEMI test's, as before.
        {hex("10 40 40 17"), 1},
        // An L_Raw.req of another size stays cEMI.
        {hex("10 00 BC 11 01 09 01 E1 00 80 3A"), 1},
    };
    for (const auto& [octets, type] : cases)
        EXPECT_EQ(detectFrameType(octets.data(), octets.size()), type) << tarvo::test::hexText(octets);
    // A null pointer gives type 0 even with a length of 4, and nothing is read through it.
    EXPECT_EQ(detectFrameType(nullptr, 4), 0);
}

namespace {

/// The failures a decode may end with: a view's read past the end or short octets, and under the
/// KNXnet/IP names octets that are no service frame.
bool isExpectedFailure(const Poco::Exception& e, const std::string& protocol)
{
    // Casting pointers gives null on a mismatch, where casting references would throw.
    if (dynamic_cast<const tarvo::frame::OutOfBoundsException*>(&e) != nullptr ||
        dynamic_cast<const tarvo::frame::BufferTooSmallException*>(&e) != nullptr)
        return true;
    // The service frame text is accepted only for types 2 and 8, which are "KNXnet/IP" and "Zd
    // VEXOnet/IP" in Names. Detection passes an empty protocol, which is type 0, so the same text
    // is an unexpected failure there.
    const int type = getFrameType(protocol);
    return (type == 2 || type == 8) && e.message() == "Invalid frame type, unable to create a ServiceFrame";
}

/// Runs the octets, each in an allocation of exactly their size, through detection and through
/// decode by detection, by every name and by an unknown one.
class DecoderRobustness : public ::testing::Test
{
protected:
    void check(const Bytes& variant, const std::string& origin)
    {
        const std::size_t size = variant.size();
        // A copy of exactly the right size lets a memory checker notice a read one octet past the
        // end, which spare vector capacity could hide. For size 0 the pointer is still not null,
        // so empty input does not turn into the null case.
        const auto octets = std::make_unique<std::uint8_t[]>(size);
        std::copy(variant.begin(), variant.end(), octets.get());
        const int detected = detectFrameType(octets.get(), size);
        // Types 8 and 9 are reached by name only, so detection may give 0 to 7.
        if (detected < 0 || detected > 7)
            report(origin, variant, "detection", "type " + std::to_string(detected));
        for (const std::string* protocol : protocols())
        {
            // A fresh collection for each run, so no keys of one protocol carry over to the next.
            PropertyCollection collection;
            try
            {
                if (protocol == nullptr)
                    decode(collection, octets.get(), size);
                else
                    decode(collection, octets.get(), size, *protocol);
            }
            catch (const Poco::Exception& e)
            {
                if (!isExpectedFailure(e, protocol ? *protocol : std::string()))
                    report(origin, variant, protocol ? *protocol : "detection", e.displayText());
            }
            catch (const std::exception& e)
            {
                report(origin, variant, protocol ? *protocol : "detection", e.what());
            }
        }
        // Decoding must not write to its input. The zeroed client key, for example, may appear
        // only in the decoded values and never in the caller's octets.
        if (!std::equal(variant.begin(), variant.end(), octets.get()))
            report(origin, variant, "any", "the input octets changed");
        ++_checked;
    }

    /// Every cut of the first 64 and the last 16 octets, and at those places the octet set to
    /// 00, FF and its complement.
    void checkVariants(const Bytes& frame, const std::string& origin)
    {
        const std::size_t size = frame.size();
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < size; ++i)
            if (i < 64 || i + 16 >= size)
                places.push_back(i);
        for (std::size_t cut = 0; cut <= size; ++cut)
            if (cut <= 64 || cut + 16 >= size)
                check(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut)), origin + " cut");
        for (const std::size_t place : places)
            for (const std::uint8_t octet : {std::uint8_t{0x00}, std::uint8_t{0xFF},
                                             static_cast<std::uint8_t>(~frame[place])})
            {
                Bytes changed = frame;
                changed[place] = octet;
                check(changed, origin + " changed");
            }
    }

    // Counts the checks so that a test can show it really ran some. It starts at 0 for each test,
    // since every test gets its own fixture object.
    std::size_t _checked = 0;

private:
    // The runs each variant goes through: null for detection, an unknown name and the nine of
    // Names, 11 in all. The list holds pointers, which stay valid because Names and the static
    // string are never changed.
    static const std::vector<const std::string*>& protocols()
    {
        static const std::string unknown = "no such protocol";
        static const std::vector<const std::string*> all = [] {
            std::vector<const std::string*> list = {nullptr, &unknown};
            for (const std::string& name : Names)
                list.push_back(&name);
            return list;
        }();
        return all;
    }

    void report(const std::string& origin, const Bytes& octets, const std::string& protocol, const std::string& what)
    {
        // A handful of findings tells the fault; thousands would bury it.
        if (++_reported <= 10)
            ADD_FAILURE() << origin << " [" << tarvo::test::hexText(octets) << "] under " << protocol << ": " << what;
    }

    int _reported = 0;
};

} // namespace

TEST_F(DecoderRobustness, VariantsOfTheCorpusFailOnlyAsAllowed)
{
    const std::vector<CorpusEntry> entries = corpus();
    ASSERT_FALSE(entries.empty());
    for (const CorpusEntry& entry : entries)
        checkVariants(entry.octets, entry.file);
    // Guards against a corpus whose frames have shrunk to almost nothing, which would pass without
    // testing much.
    EXPECT_GT(_checked, 1000u);
}

TEST_F(DecoderRobustness, RandomOctetsFailOnlyAsAllowed)
{
    // The fixed seed repeats the same octets on each run with the same library, so the number in
    // "random 17" is enough to find a case again.
    std::mt19937 random(0x5EED);
    std::uniform_int_distribution<std::size_t> length(0, 80);
    // Must span the indexes of leads, ten entries from 0 to 9; a longer table needs a higher limit
    // here.
    std::uniform_int_distribution<int> lead(0, 9);
    // Leading octets of the known protocols, so that the random tails reach past the first tests.
    const std::uint8_t leads[] = {0x29, 0x2B, 0x06, 0x01, 0x5A, 0xF0, 0x68, 0xC0, 0xC1, 0x10};
    for (int i = 0; i < 4000; ++i)
    {
        Bytes octets(length(random));
        tarvo::test::fillRandom(octets, random);
        // Even rounds get a known first octet and odd ones keep a random one. An empty vector has
        // no first octet to set.
        if (!octets.empty() && i % 2 == 0)
            octets[0] = leads[lead(random)];
        check(octets, "random " + std::to_string(i));
    }
}
