/*
 * Checks the translation of KNX telegrams between the EMI1, EMI2 and cEMI layouts, mostly as hex
 * text on both sides. Message codes are first mapped on their own. Whole telegrams then take one
 * of three paths: link layer data is rebuilt field by field, busmonitor indications gain
 * additional information on the way to cEMI, and other codes keep their body and change the first
 * byte. Failure tests call the converter directly, because they look at the exception and in
 * places at the output buffer.
 */
#include "support/TelegramBytes.h"

#include "knx/TelegramConverter.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

using Converter = TelegramConverter;

std::string emi2ToCemi(const char* wire)
{
    Bytes out;
    Converter::convertEmi2ToEmiC(hex(wire), out);
    return hexText(out);
}

// EMI1 reuses codes between layers, so the caller has to name the layer: 0x49 gives 0x29 on the
// link layer, 0x89 on the transport layer and 0x2B for the busmonitor.
std::string emi1ToCemi(const char* wire, unsigned layer)
{
    Bytes out;
    Converter::convertEmi1ToEmiC(hex(wire), out, layer);
    return hexText(out);
}

std::string cemiToEmi1(const char* wire)
{
    Bytes out;
    Converter::convertEmiCToEmi1(hex(wire), out);
    return hexText(out);
}

std::string cemiToEmi2(const char* wire)
{
    Bytes out;
    Converter::convertEmiCToEmi2(hex(wire), out);
    return hexText(out);
}

} // namespace

TEST(KnxTelegramConverter, MessageCodeMaps)
{
    EXPECT_EQ(Converter::getEmi1MessageCodeFromEmiC(0x29), 0x49u);
    EXPECT_EQ(Converter::getEmi1MessageCodeFromEmiC(0xF0), 0xA0u);
    EXPECT_EQ(Converter::getEmiCMessageCodeFromEmi1(0x15, Converter::LinkLayer), 0x17u);
    EXPECT_EQ(Converter::getEmiCMessageCodeFromEmi1(0x46, 0), 0xA6u) << "a layer-free code ignores the layer";
    EXPECT_EQ(Converter::getEmiCMessageCodeFromEmi1(0x4D, Converter::LinkLayer), 0x28u);
    EXPECT_EQ(Converter::getEmiCMessageCodeFromEmi1(0x4D, Converter::ApplicationLayer), 0xE7u);
    EXPECT_EQ(Converter::getEmiCMessageCodeFromEmi1(0x4E, Converter::TransportLayer), 0x7Eu);
    EXPECT_EQ(Converter::getEmiCMessageCodeFromEmi2(0xA0), 0xF0u);
    EXPECT_EQ(Converter::getEmiCMessageCodeFromEmi2(0x8E), 0x8Eu);
    EXPECT_EQ(Converter::getEmi2MessageCodeFromEmiC(0xF0), 0xA0u);
    EXPECT_EQ(Converter::getEmi2MessageCodeFromEmiC(0xAC), 0xACu);
}

// The texts tell two refusals apart: a code without a counterpart in the target format, and a code
// that is not valid in the source format at all.
TEST(KnxTelegramConverter, MessageCodeFailures)
{
    using Invalid = Poco::InvalidArgumentException;
    // Layer 0 fails here because 0x49 depends on the layer, whereas 0x46 accepts it. Layer 4 is
    // not reported as unknown; it just has no mapping.
    expectPocoFailure<Invalid>([] { Converter::getEmiCMessageCodeFromEmi1(0x49, 0); }, "The layer is unknown.");
    expectPocoFailure<Invalid>([] { Converter::getEmiCMessageCodeFromEmi1(0x49, 4); },
                               "EMI1 code could not convert to cEMI code");
    expectPocoFailure<Invalid>([] { Converter::getEmiCMessageCodeFromEmi1(0x4D, Converter::Busmonitor); },
                               "EMI1 code could not convert to cEMI code");
    expectPocoFailure<Invalid>([] { Converter::getEmiCMessageCodeFromEmi1(0x10, 1); }, "Invalid EMI1 code");
    expectPocoFailure<Invalid>([] { Converter::getEmi1MessageCodeFromEmiC(0xFC); },
                               "cEMI code could not convert to EMI1 code");
    expectPocoFailure<Invalid>([] { Converter::getEmi1MessageCodeFromEmiC(0x12); }, "Invalid cEMI code");
    expectPocoFailure<Invalid>([] { Converter::getEmi2MessageCodeFromEmiC(0x86); }, "Invalid cEMI code");
    expectPocoFailure<Invalid>([] { Converter::getEmi2MessageCodeFromEmiC(0x32); },
                               "cEMI code could not convert to EMI2 code");
    expectPocoFailure<Invalid>([] { Converter::getEmiCMessageCodeFromEmi2(0x01); },
                               "EMI2 code could not convert to cEMI code");
    expectPocoFailure<Invalid>([] { Converter::getEmiCMessageCodeFromEmi2(0x02); }, "Invalid EMI2 code");
}

TEST(KnxTelegramConverter, LinkLayerDataToCemi)
{
    // The octet E1 is split: its high nibble becomes the second control field E0 (group address,
    // hop count 6) and its low nibble the length octet 01. The 00 after the code says that there
    // is no additional information.
    EXPECT_EQ(emi2ToCemi("29 BC 11 01 09 01 E1 00 80"), "29 00 BC E0 11 01 09 01 01 00 80");
    EXPECT_EQ(emi1ToCemi("49 BC 11 01 09 01 E1 00 80", Converter::LinkLayer), "29 00 BC E0 11 01 09 01 01 00 80");
    // 9C and BC differ in bit 5, the repeat flag.
    EXPECT_EQ(emi1ToCemi("11 9C 11 01 09 01 E2 00 80 55", Converter::LinkLayer), "11 00 BC E0 11 01 09 01 02 00 80 55")
        << "a request gets the repeat flag whatever the EMI control field said";
    EXPECT_EQ(emi2ToCemi("2E 91 11 01 11 02 51 00 81"), "2E 00 91 50 11 01 11 02 01 00 81")
        << "an indication keeps the repeat flag, priority, confirm flag and hop count";
    // Length 0 means that a lone TPCI octet follows. 0x81 has its top bit set, so no APCI octet is
    // expected.
    EXPECT_EQ(emi2ToCemi("29 B0 11 01 11 02 60 81"), "29 00 B0 60 11 01 11 02 00 81") << "control frame";
    EXPECT_EQ(emi2ToCemi("29 BC 11 01 09 01 E1 00 81"), "29 00 BC E0 11 01 09 01 01 00 81")
        << "compressed group value";

    // The first input ends inside the destination address, the second lacks even a message code.
    Bytes out;
    expectPocoFailure([&] { Converter::convertEmi2ToEmiC(hex("29 BC 11 01 09"), out); }, "Invalid Buffer");
    expectPocoFailure([&] { Converter::convertEmi2ToEmiC(Bytes{}, out); }, "Invalid Buffer");
}

TEST(KnxTelegramConverter, LinkLayerDataFromCemi)
{
    // Towards EMI the request rule runs the other way: bit 5 is cleared, BC to 9C, while the
    // indications below keep it. E0 and length 02 join to E2.
    EXPECT_EQ(cemiToEmi1("11 00 BC E0 11 01 09 01 02 00 80 55"), "11 9C 11 01 09 01 E2 00 80 55");
    // 02 is the size of the additional information, so 03 01 is skipped and the control field is
    // found at BC.
    EXPECT_EQ(cemiToEmi2("29 02 03 01 BC E0 11 01 09 01 01 00 81"), "29 BC 11 01 09 01 E1 00 81")
        << "additional information is dropped";
    // 3C lacks the frame type bit and comes out as BC. The low nibble of E5 gives way to the
    // length: E0 plus 1 is E1.
    EXPECT_EQ(cemiToEmi1("29 00 3C E5 11 01 09 01 01 00 80"), "49 BC 11 01 09 01 E1 00 80")
        << "frame type and extended format are not carried";
    EXPECT_EQ(cemiToEmi2("11 00 B0 60 11 01 11 02 00 C6"), "11 90 11 01 11 02 60 C6") << "ACK control frame";
}

// The order of the calls is part of the test. A telegram with payload is followed by a control
// frame, where leftover octets would lengthen the result, and one with additional information by
// one without.
TEST(KnxTelegramConverter, EachConversionStartsAfresh)
{
    // Conversions on one thread share their working telegrams; nothing of one may reach the next.
    EXPECT_EQ(emi2ToCemi("2E 91 11 01 11 02 53 00 80 01 02"), "2E 00 91 50 11 01 11 02 03 00 80 01 02");
    EXPECT_EQ(emi2ToCemi("29 B0 11 01 11 02 60 81"), "29 00 B0 60 11 01 11 02 00 81");
    EXPECT_EQ(cemiToEmi1("29 02 03 01 1C 45 11 01 11 02 03 00 80 01 02"), "49 9C 11 01 11 02 43 00 80 01 02");
    EXPECT_EQ(cemiToEmi1("11 00 B0 60 11 01 11 02 00 80"), "11 90 11 01 11 02 60 80");
    EXPECT_EQ(cemiToEmi2("11 00 BC E0 11 01 09 01 01 00 81"), "11 9C 11 01 09 01 E1 00 81");
    EXPECT_EQ(emi2ToCemi("29 BC 11 01 09 01 E1 00 80"), "29 00 BC E0 11 01 09 01 01 00 80");
}

TEST(KnxTelegramConverter, ThreadsConvertIndependently)
{
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t, &mismatches] {
            const auto value = static_cast<std::uint8_t>(t);
            // The last octet differs per thread, so a telegram leaking from one thread into
            // another changes the result.
            const Bytes emi{0x29, 0xBC, 0x11, 0x01, 0x09, 0x01, 0xE2, 0x00, 0x80, value};
            const Bytes expected{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x09, 0x01, 0x02, 0x00, 0x80, value};
            // The buffer is reused for all rounds, so a conversion that appended instead of
            // replacing would fail in the second one.
            Bytes out;
            for (int i = 0; i < 500; ++i)
            {
                Converter::convertEmi2ToEmiC(emi, out);
                if (out != expected)
                    ++mismatches;
            }
        });
    }
    // The count is final once the workers have been joined, so it is compared after that.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(KnxTelegramConverter, TooLongForTheEmiLengthNibble)
{
    // The NPDU length counts the octets after the TPCI octet: D7 plus 15 added bytes make 16, one
    // more than four bits can hold.
    Bytes input = hex("11 00 BC 60 11 01 11 02 10 02 D7");
    input.resize(input.size() + 15, 0xAA);  // NPDU length 16
    Bytes out = hex("EE");
    using Invalid = Poco::InvalidArgumentException;
    expectPocoFailure<Invalid>([&] { Converter::convertEmiCToEmi1(input, out); },
                               "NPDU length 16 does not fit the EMI length field (at most 15)");
    expectPocoFailure<Invalid>([&] { Converter::convertEmiCToEmi2(input, out); },
                               "NPDU length 16 does not fit the EMI length field (at most 15)");
    EXPECT_EQ(out, hex("EE")) << "output is untouched";

    // The length octet of the input still says 0x10, yet the result carries 15 (0x6F): the length
    // is taken from the octets present, D7 plus 14. The output has 8 octets up to the TPCI and 15
    // after it.
    input.pop_back();  // NPDU length 15 still fits
    Converter::convertEmiCToEmi1(input, out);
    EXPECT_EQ(out[6], 0x6F);
    EXPECT_EQ(out.size(), 8u + 15u);
}

TEST(KnxTelegramConverter, OtherCodesCopyWithTheMappedCode)
{
    // On the transport layer 0x49 is no link layer frame, so the body is copied unparsed and may
    // be shorter than a frame header.
    EXPECT_EQ(emi1ToCemi("49 01 02 03", Converter::TransportLayer), "89 01 02 03");
    EXPECT_EQ(emi1ToCemi("2B 10 12 34", Converter::LinkLayer), "4C 10 12 34") << "EMI1 0x2B is not a busmonitor frame";
    EXPECT_EQ(emi1ToCemi("46 03 01 04 01 02 03", 0), "A6 03 01 04 01 02 03");
    // A message code without a body is a complete telegram on this path.
    EXPECT_EQ(cemiToEmi2("F0"), "A0");
    EXPECT_EQ(emi2ToCemi("A0"), "F0");
    EXPECT_EQ(cemiToEmi1("AC 02 00 60"), "4C 02 00 60");

    Bytes out;
    expectPocoFailure<Poco::InvalidArgumentException>([&] { Converter::convertEmi1ToEmiC(hex("49 01"), out, 4); },
                                                      "EMI1 code could not convert to cEMI code");
    expectPocoFailure<Poco::InvalidArgumentException>([&] { Converter::convertEmi1ToEmiC(hex("49 01"), out, 0); },
                                                      "The layer is unknown.");
    expectPocoFailure<Poco::InvalidArgumentException>([&] { Converter::convertEmiCToEmi1(hex("FC 00 0B"), out); },
                                                      "cEMI code could not convert to EMI1 code");
}

TEST(KnxTelegramConverter, BusmonitorIndication)
{
    // The three octets after the EMI code move into additional information: 03 01 10 is an entry
    // with one octet, 04 02 12 34 one with two. Together they take 7 octets, hence 07. The
    // monitored frame follows as it is, so its E1 is not split.
    const char* cemi = "2B 07 03 01 10 04 02 12 34 BC 11 01 09 01 E1 00 80 5A";
    EXPECT_EQ(emi2ToCemi("2B 10 12 34 BC 11 01 09 01 E1 00 80 5A"), cemi);
    EXPECT_EQ(emi1ToCemi("49 10 12 34 BC 11 01 09 01 E1 00 80 5A", Converter::Busmonitor), cemi);
    EXPECT_EQ(emi2ToCemi("2B 10 12 34"), "2B 07 03 01 10 04 02 12 34");
    // The two directions are therefore not inverse: converting back does not restore the short EMI
    // form.
    EXPECT_EQ(cemiToEmi2(cemi), "2B 07 03 01 10 04 02 12 34 BC 11 01 09 01 E1 00 80 5A")
        << "towards EMI the additional information is copied unchanged";

    // One of the three leading octets is absent. Unlike the length refusal, which leaves the
    // output alone, this failure is a standard exception and has already emptied the buffer, so a
    // caller cannot count on its old content.
    Bytes out = hex("EE");
    EXPECT_THROW(Converter::convertEmi2ToEmiC(hex("2B 10 12"), out), std::out_of_range);
    EXPECT_TRUE(out.empty());
}
