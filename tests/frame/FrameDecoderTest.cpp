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

const std::string CorpusDir = std::string(TARVO_TEST_SOURCE_DIR) + "/frame/corpus/";

const std::vector<std::string> Names = {"knx",   "KNXnet/IP", "usb",           "stack_rpc",         "vexo.tcp",
                                        "vexo",  "ft12",      "Zd VEXOnet/IP", "vexo.host_security"};

/// One seed frame of the corpus: its file, its protocol name, the type detected from it.
struct CorpusEntry
{
    std::string file;
    std::string protocol;
    int detected;
    Bytes octets;
};

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
        out[key] = value.type() == typeid(Bytes) ? "bytes " + tarvo::test::hexText(value.extract<Bytes>())
                                                 : value.toString();
    }
    return out;
}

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
    for (const std::string& other : std::vector<std::string>{"", "KNX", "Knx", "knx ", " knx", "knxnet/ip", "USB", "vexo.TCP", "Zd VEXOnet/IP ",
                                    "vexo.host", "ft1.2", "stack-rpc", std::string("knx\0", 4)})
        EXPECT_EQ(getFrameType(other), 0) << '"' << other << '"';
}

TEST(FrameDecoderCorpus, EachFrameDetectsAsItsTypeAndDecodesAsByItsName)
{
    const std::vector<CorpusEntry> entries = corpus();
    ASSERT_GE(entries.size(), 40u) << "corpus missing below " << CorpusDir;
    for (const CorpusEntry& entry : entries)
    {
        SCOPED_TRACE(entry.file);
        ASSERT_FALSE(entry.octets.empty());
        EXPECT_EQ(detectFrameType(entry.octets.data(), entry.octets.size()), entry.detected);
        PropertyCollection byName;
        ASSERT_NO_THROW(byName = decodedByName(entry.octets, entry.protocol));
        EXPECT_GT(texts(byName).size(), 2u) << "only the raw keys";
        if (entry.detected != 0)
        {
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
