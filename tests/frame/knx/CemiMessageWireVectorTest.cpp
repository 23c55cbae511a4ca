#include "frame/knx/Busmonitor.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/Rf.h"
#include "frame/knx/Transport.h"
#include "knx/TelegramConverter.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "support/TsharkPeer.h"
#include "support/WireVectors.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

/// The vectors whose message code is one of `codes`, in table order.
std::vector<WireVector> vectorsWithCode(std::initializer_list<std::uint8_t> codes)
{
    std::vector<WireVector> found;
    for (const WireVector& vector : cemiWireVectors())
        if (std::find(codes.begin(), codes.end(), vector.octets.at(0)) != codes.end())
            found.push_back(vector);
    return found;
}

template <class Frame>
void expectFields(const WireVector& vector)
{
    const PropertyCollection decoded = decodedOver<Frame>(vector.octets);
    for (const DecodedValue& field : vector.fields)
        expectDecoded(decoded, field);
}

std::string hexNumber(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*x", digits, value);
    return text;
}

const Bytes RfFrame{0x11, 0x44, 0xFF, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0xC1, 0xC2,
                    0x05, 0x11, 0x01, 0x00, 0x01, 0x63, 0x00, 0x80, 0xC3, 0xC4};

} // namespace

TEST(CemiMessageWireVectorTest, BusmonitorMessagesOfTheTelegramConverter)
{
    const std::vector<WireVector> vectors = vectorsWithCode({0x2B});
    ASSERT_EQ(vectors.size(), 2u);
    for (const WireVector& v : vectors)
    {
        SCOPED_TRACE(v.name);
        expectFields<Busmonitor>(v);
        // the EMI busmonitor frame: code, status, timestamp, then the frame from the bus
        Bytes emi{0x2B, v.octets[4], v.octets[7], v.octets[8]};
        emi.insert(emi.end(), v.octets.begin() + 9, v.octets.end());
        Bytes converted;
        tarvo::knx::TelegramConverter::convertEmi2ToEmiC(emi, converted);
        EXPECT_EQ(converted, v.octets);
        emi[0] = 0x49; // L_Busmon.ind of an EMI1 interface in busmonitor mode
        tarvo::knx::TelegramConverter::convertEmi1ToEmiC(emi, converted, tarvo::knx::TelegramConverter::Busmonitor);
        EXPECT_EQ(converted, v.octets);
        EXPECT_TRUE(Busmonitor(const_cast<std::uint8_t*>(v.octets.data()), v.octets.size(), Buffer::Reference).isValid());
    }
}

TEST(CemiMessageWireVectorTest, TransportMessagesThroughBothModels)
{
    const std::vector<WireVector> vectors = vectorsWithCode({0x41, 0x4A, 0x89, 0x94});
    ASSERT_EQ(vectors.size(), 2u);
    for (const WireVector& v : vectors)
    {
        SCOPED_TRACE(v.name);
        expectFields<Transport>(v);
        Bytes octets = v.octets;
        const Transport frame(octets.data(), octets.size(), Buffer::Reference);
        EXPECT_TRUE(frame.isValid());

        // the telegram model reads the same fields and writes the same octets
        tarvo::knx::cemi::TelegramView telegram;
        telegram.read(v.octets);
        EXPECT_EQ(telegram.getMessageCode(), frame.getMessageCode());
        EXPECT_EQ(telegram.getNpduLength(), frame.getNpdu().getLength());
        EXPECT_EQ(telegram.getNumberedFlag(), frame.getTpdu().getNumbered());
        EXPECT_EQ(telegram.getSequenceNumber(), frame.getTpdu().getSeqNo());
        Bytes written;
        telegram.write(written);
        EXPECT_EQ(written, v.octets);

        // and the transport frame builds them from its setters
        Transport built(frame.getMessageCode());
        const Bytes pdu = frame.getApduBuffer(true).getVector();
        built.setBuffer(built.index(Transport::TpduOctet.octet), Buffer(pdu));
        built.getNpdu().setLength(static_cast<std::uint8_t>(pdu.size() - 1));
        EXPECT_EQ(built.getVector(), v.octets);
    }
}

TEST(CemiMessageWireVectorTest, TsharkDissectsConvertedAndBuiltMessages)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    struct Built
    {
        std::string what;
        Bytes octets;
        bool link = true; // an L_Data.ind; else a transport-layer message, whose addresses tshark shows as reserved
    };
    std::vector<Built> built;
    for (const WireVector& v : vectorsWithCode({0x2B}))
        built.push_back({v.name, Busmonitor(const_cast<std::uint8_t*>(v.octets.data()), v.octets.size(), Buffer::Reference)
                                     .convertToLDataInd()
                                     .getVector()});
    Bytes rf = RfFrame;
    built.push_back({"RF", Rf(rf.data(), rf.size(), Buffer::Reference).toCEmi().convertToLDataInd().getVector()});
    rf.resize(RfFrame.size() + 2);
    std::copy(RfFrame.end() - 2, RfFrame.end(), rf.end() - 2);
    rf[18] = 0x00;
    rf[19] = 0x80;
    rf[20] = 0x0C; // one data octet more
    rf[21] = 0x1F;
    rf[0] = static_cast<std::uint8_t>(rf.size() - 1 - 4);
    built.push_back({"RF with data", Rf(rf.data(), rf.size(), Buffer::Reference).toCEmi().convertToLDataInd().getVector()});
    for (const WireVector& v : vectorsWithCode({0x4A}))
    {
        Transport t(0x4A);
        Bytes octets = v.octets;
        const Bytes pdu = Transport(octets.data(), octets.size(), Buffer::Reference).getApduBuffer(true).getVector();
        t.setBuffer(t.index(Transport::TpduOctet.octet), Buffer(pdu));
        t.getNpdu().setLength(static_cast<std::uint8_t>(pdu.size() - 1));
        built.push_back({v.name, t.getVector(), false});
    }

    std::vector<Bytes> frames;
    for (const Built& b : built)
        frames.push_back(b.octets);
    // the control: an NPDU length that also counts the TPCI octet is an error to the peer
    const auto rfBuilt = std::find_if(built.begin(), built.end(), [](const Built& b) { return b.what == "RF"; });
    ASSERT_NE(rfBuilt, built.end());
    LPDU overcounted(rfBuilt->octets);
    overcounted.getNpdu().setLength(static_cast<std::uint8_t>(overcounted.getNpdu().getLength() + 1));
    frames.push_back(overcounted.getVector());
    const std::vector<std::string> fields{"cemi.mc", "cemi.sa", "cemi.da", "cemi.len", "cemi.tpt", "cemi.st", "cemi.ax", "cemi.pid"};
    const auto dissections = TsharkPeer::dissect(frames, TsharkPeer::Carrier::CemiInTunnelUdp, fields);
    ASSERT_EQ(dissections.size(), frames.size());
    EXPECT_TRUE(dissections.back().malformed || !dissections.back().errors.empty());
    for (std::size_t i = 0; i < built.size(); ++i)
    {
        const TsharkPeer::Dissection& d = dissections[i];
        SCOPED_TRACE(built[i].what + ":" + d.describe());
        EXPECT_TRUE(d.errors.empty());
        EXPECT_FALSE(d.malformed);
        if (!built[i].link)
        {
            Bytes octets = frames[i];
            const Transport t(octets.data(), octets.size(), Buffer::Reference);
            EXPECT_EQ(d["cemi.mc"], hexNumber(t.getMessageCode(), 2));
            EXPECT_EQ(d["cemi.sa"], "");
            EXPECT_EQ(d["cemi.len"], std::to_string(t.getNpdu().getLength()));
            EXPECT_EQ(d["cemi.tpt"], std::to_string(t.getTpdu().getDataControlFlag()));
            EXPECT_EQ(d["cemi.st"], std::to_string(t.getTpdu().getNumbered()));
            EXPECT_EQ(d["cemi.ax"], hexNumber(0x3D5, 4));
            EXPECT_EQ(d["cemi.pid"], std::to_string(t.get(t.index(12))));
            continue;
        }
        const LPDU lpdu(frames[i]);
        EXPECT_TRUE(lpdu.isValid());
        EXPECT_EQ(d["cemi.mc"], hexNumber(lpdu.getMessageCode(), 2));
        EXPECT_EQ(d["cemi.sa"], hexNumber(lpdu.getSource(), 4));
        EXPECT_EQ(d["cemi.da"], hexNumber(lpdu.getDestination(), 4));
        EXPECT_EQ(d["cemi.len"], std::to_string(lpdu.getNpdu().getLength()));
    }
}
