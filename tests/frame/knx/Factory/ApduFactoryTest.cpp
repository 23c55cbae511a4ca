/*
 * Checks how an APDU's octets are turned into a view: the APCI picks the candidates, and the size
 * decides among those that share it. Octets too few for a view come back silently as a plain
 * buffer, while an APCI without a view also logs one warning. The first tests walk the factory's
 * own view table and a list of sizes around each switch; later ones use literal octets, check
 * whether the result shares the caller's memory, and check that key octets are blanked when an
 * APDU is joined into a property collection.
 */
#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameCodec.h"
#include "frame/FrameException.h"
#include "frame/knx/Apci.h"
#include "frame/knx/Factory/ApduFactory.h"
#include "support/FrameConformance.h"
#include "support/LogCapture.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

const std::string FactoryLogger = "tarvo.frame.knx.Factory";

/// "" for a plain buffer, else the class name of the made view.
std::string madeName(const std::shared_ptr<Buffer>& made)
{
    if (dynamic_cast<const AbstractProtocolFrame*>(made.get()) == nullptr)
        return "";
    // The view reports its own name through the collection, so the tests compare text and need no
    // header for each view class.
    PropertyCollection c;
    made->toPropertyCollection(c);
    return c.getProperty("frame.name").toString();
}

/// A zeroed APDU of `size` octets carrying the APCI in the view's form.
Bytes apduOf(const FrameDescriptor& descriptor, std::size_t size)
{
    // Starting from zeros leaves every bit outside the APCI clear, so only code and size can steer
    // the choice.
    Buffer apdu(size);
    FrameCodec::writeApci(apdu, descriptor, descriptor.apci);
    return apdu.getVector();
}

std::string made(Bytes octets)
{
    // The temporary buffer lives until the whole expression ends, so the name is read while the
    // octets of an uncopied view still exist.
    return madeName(createPolymorphicAPDU(Buffer(octets), false));
}

} // namespace

TEST(ApduFactoryTest, EveryViewOfAnApciOfItsOwnAtItsMinimum)
{
    // The views per APCI are counted in full before the main loop, as an entry can share its APCI
    // with a later one. Shared codes are left to the next test, because there the minimum size
    // alone does not settle the view.
    std::map<std::uint16_t, std::size_t> perApci;
    for (std::size_t i = 0; i < apduViewCount(); ++i)
        if (apduViews()[i].make != nullptr)
            ++perApci[apduViews()[i].descriptor->apci];
    LogCapture log({FactoryLogger});
    std::size_t checked = 0;
    for (std::size_t i = 0; i < apduViewCount(); ++i)
    {
        const ApduView& view = apduViews()[i];
        if (view.make == nullptr || perApci[view.descriptor->apci] != 1)
            continue;
        SCOPED_TRACE(view.descriptor->name);
        const std::size_t minimum = view.descriptor->minSize;
        EXPECT_EQ(made(apduOf(*view.descriptor, minimum)), view.descriptor->name);
        // Seven octets beyond the minimum must not change the choice.
        EXPECT_EQ(made(apduOf(*view.descriptor, minimum + 7)), view.descriptor->name);
        // The APCI itself takes two octets. With a minimum of 2, one octet less could not hold it,
        // and the factory throws instead of returning a plain buffer.
        if (minimum > 2)
        {
            EXPECT_EQ(made(apduOf(*view.descriptor, minimum - 1)), ""); // too short: a plain buffer
        }
        ++checked;
    }
    // Keeps the test from passing with a loop that skipped nearly the whole table.
    EXPECT_GT(checked, 70u);
    // An APDU that is too short for a known APCI is no reason for a warning.
    EXPECT_TRUE(log.texts().empty());
}

TEST(ApduFactoryTest, ViewsThatShareAnApciByTheirSizes)
{
    struct Case
    {
        std::uint16_t apci;
        std::size_t size;
        const char* made; // "" for a plain buffer
    };
    // Sizes lie on both sides of each switch. For 0x3ED, 10 to 13 octets give Pl, 14 to 28 Rf and
    // 29 Ip. For 0x3EE the order differs: Pl at 10 and 11, Ip at 12 and 13, Rf from 14. A new view
    // on one of these codes needs its limits added here.
    const Case cases[] = {
        {1, 2, "GroupValueResponseShort"},
        {1, 3, "GroupValueResponse"},
        {2, 2, "GroupValueWriteShort"},
        {2, 3, "GroupValueWrite"},
        {14, 2, "RestartType0"},
        {14, 3, "RestartType0"},
        {14, 4, "RestartType1"},
        {0x2C9, 3, ""},
        {0x2C9, 4, "FunctionPropertyStateResponse_Negative"},
        {0x2C9, 5, "FunctionPropertyStateResponse"},
        {0x3E0, 3, ""},
        {0x3E0, 4, "DomainAddressWritePl"},
        {0x3E0, 7, "DomainAddressWritePl"},
        {0x3E0, 8, "DomainAddressWriteRf"},
        {0x3E2, 4, "DomainAddressResponsePl"},
        {0x3E2, 7, "DomainAddressResponsePl"},
        {0x3E2, 8, "DomainAddressResponseRf"},
        {0x3E3, 6, ""},
        {0x3E3, 7, "DomainAddressSelectiveType0Read"},
        {0x3E3, 15, "DomainAddressSelectiveType0Read"},
        {0x3E3, 16, "DomainAddressSelectiveType1Read"},
        {0x3ED, 9, ""},
        {0x3ED, 10, "DomainAddressSerialNumberResponsePl"},
        {0x3ED, 13, "DomainAddressSerialNumberResponsePl"},
        {0x3ED, 14, "DomainAddressSerialNumberResponseRf"},
        {0x3ED, 28, "DomainAddressSerialNumberResponseRf"},
        {0x3ED, 29, "DomainAddressSerialNumberResponseIp"},
        {0x3EE, 9, ""},
        {0x3EE, 10, "DomainAddressSerialNumberWritePl"},
        {0x3EE, 11, "DomainAddressSerialNumberWritePl"},
        {0x3EE, 12, "DomainAddressSerialNumberWriteIp"},
        {0x3EE, 13, "DomainAddressSerialNumberWriteIp"},
        {0x3EE, 14, "DomainAddressSerialNumberWriteRf"},
    };
    LogCapture log({FactoryLogger});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.apci) + " with " + std::to_string(c.size) + " octets");
        // Codes below 16 are the four-bit form, which sits above six low bits: 2 gives the octets
        // 00 80 and 14 gives 03 80. The others fill all ten bits.
        const ApciForm form = c.apci < 16 ? ApciForm::Short4 : ApciForm::Long10;
        Buffer apdu(c.size);
        // The descriptor is a throwaway that only tells the writer which form to use; the factory
        // sees nothing but the octets.
        FrameCodec::writeApci(apdu, FrameDescriptor{"", "knx", form, c.apci, 0, nullptr, 0, nullptr, 0}, c.apci);
        EXPECT_EQ(madeName(createPolymorphicAPDU(apdu, false)), c.made);
    }
    EXPECT_TRUE(log.texts().empty());
}

TEST(ApduFactoryTest, OctetsOfTheEdgeCases)
{
    LogCapture log({FactoryLogger});
    EXPECT_EQ(made({0x00, 0x80, 0x05}), "GroupValueWrite");
    // With two octets the value sits in the low six bits of the APCI octet, so 0x81 is still a
    // group write, in its short view.
    EXPECT_EQ(made({0x00, 0x81}), "GroupValueWriteShort");
    EXPECT_EQ(made({0x00, 0x40}), "GroupValueResponseShort");
    EXPECT_EQ(made({0x00, 0x00}), "GroupValueRead"); // never a generic view
    EXPECT_EQ(made({0x03, 0xD5, 0x01, 0x02, 0x03, 0x04}), "PropertyValueRead");
    EXPECT_EQ(made({0x03, 0xD5, 0x01, 0x02, 0x03}), "");
    // Restart views also differ by low bits: 0x380 and 0x381 are requests, while 0x3A0 is the
    // response and needs five octets.
    EXPECT_EQ(made({0x03, 0x80, 0x00}), "RestartType0");
    EXPECT_EQ(made({0x03, 0xA0, 0x00, 0x00, 0x00}), "RestartType1Response");
    EXPECT_EQ(made({0x03, 0xA0, 0x00, 0x00}), ""); // an answer, one octet short
    EXPECT_EQ(made({0x03, 0x81, 0x00, 0x00}), "RestartType1");
    EXPECT_EQ(made({0x01, 0x80, 0x05}), "ADCRead");
    // Must stay ahead of the unknown codes below, which add to the same log.
    EXPECT_TRUE(log.texts().empty());

    // no view for the APCI: one warning, and the octets as a plain buffer
    const Buffer unknownApci(Bytes{0x03, 0xC5});
    // The buffer is a named variable because the result is used in later statements and was made
    // without a copy.
    const auto unsupported = createPolymorphicAPDU(unknownApci, false);
    EXPECT_EQ(madeName(unsupported), "");
    EXPECT_EQ(unsupported->getVector(), (Bytes{0x03, 0xC5}));
    // Stops the test here if nothing was logged, since front() on an empty list is undefined. The
    // number in the text is decimal: 03 C5 is 0x3C5, or 965.
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.channel().messages().front().getText(), "Unsupported APCI 965");
    EXPECT_EQ(log.channel().messages().front().getPriority(), Poco::Message::PRIO_WARNING);

    EXPECT_EQ(made({0x01, 0x88}), ""); // 0x188: no ADC read with a channel above 7
    EXPECT_EQ(log.count("Unsupported APCI 392"), 1u);

    // One octet cannot hold an APCI, so there is not even a plain buffer to return.
    EXPECT_THROW(createPolymorphicAPDU(Buffer(Bytes{0x00}), false), BufferTooSmallException);
}

TEST(ApduFactoryTest, ViewOrCopyOfTheCallersOctets)
{
    Bytes octets{0x00, 0x80, 0x05};
    const Buffer caller(octets.data(), octets.size(), Buffer::Reference);
    const auto viewed = createPolymorphicAPDU(caller, false);
    const auto copied = createPolymorphicAPDU(caller, true);
    Bytes plainOctets{0x03, 0xC5};
    // The temporary buffer is gone after this line, but the octets belong to plainOctets, which
    // outlives the result.
    const auto plainView = createPolymorphicAPDU(Buffer(plainOctets.data(), plainOctets.size(), Buffer::Reference), false);
    // Changing the octets after the calls tells the cases apart: views show the new value, the
    // copy keeps 0x05.
    octets[2] = 0x07;
    plainOctets[1] = 0xC6;
    EXPECT_EQ(viewed->get(2), 0x07);
    EXPECT_EQ(copied->get(2), 0x05);
    EXPECT_TRUE(copied->isOwner());
    EXPECT_EQ(plainView->get(1), 0xC6);
}

TEST(ApduFactoryTest, ApduRuleHidesKeysAlsoInAPlainBuffer)
{
    // A_Authorize_Request one octet short of its view: a plain buffer, whose key octets still read as zero
    const Bytes shortAuthorize{0x03, 0xD1, 0x00, 0x11, 0x22, 0x33};
    PropertyCollection c;
    joinApdu(c, Buffer(shortAuthorize));
    // The first three octets stay readable and the key octets 11 22 33 become zeros, though their
    // number is kept.
    expectDecoded(c, {"apdu.frame.data", vbytes({0x03, 0xD1, 0x00, 0x00, 0x00, 0x00})});
    EXPECT_FALSE(c.hasPropertyKey("apdu.frame.name"));

    const Bytes keyWrite{0x03, 0xD3, 0x01, 0xDE, 0xAD, 0xBE, 0xEF};
    PropertyCollection k;
    // Set before the join, so that the join meets a key that already exists.
    k.setProperty("apdu.level", std::string("mine"));
    joinApdu(k, Buffer(keyWrite));
    expectDecoded(k, {"apdu.frame.name", vtext("KeyWrite")});
    expectDecoded(k, {"apdu.frame.data", vbytes({0x03, 0xD3, 0x01, 0x00, 0x00, 0x00, 0x00})});
    expectDecoded(k, {"apdu.level", vtext("mine")}); // a key already held keeps its value

    PropertyCollection nothing;
    // Where the factory throws for a single octet, the join adds nothing and lets no exception
    // out.
    joinApdu(nothing, Buffer(Bytes{0x00}));
    EXPECT_TRUE(nothing.isEmpty());
}
