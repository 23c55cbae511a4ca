/*
 * Checks the octet layout of the KNXnet/IP secure bodies and their conversion to and from a
 * PropertyCollection. Bodies that decode to field keys are described as rows and go through the
 * shared checkFrameRow; the session request and response decode to general frame keys alone, so
 * their layouts are checked by hand. The other tests cover the static forms, partial writes when a
 * key is missing, fields placed by the body's size, and values too long or too short for their
 * field. Inputs are mostly rising octets, so a field read from a wrong offset gives a different
 * value.
 */
#include "frame/FrameException.h"
#include "frame/knxnetip/Frame.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::Keys;
using tarvo::test::row;
using tarvo::test::v16;
using tarvo::test::v64;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::test::vtext;
using tarvo::utility::PropertyCollection;
using Row = tarvo::test::FrameRow;

namespace {

const Bytes Serial{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
// Read big-endian, these six octets are 0x010203040506, the number the rows expect for
// sequence_information and timer_value.
const Bytes Sequence{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// Fills 16 octets counting up from first: mac() is 0xA0 to 0xAF and mac(0x10) is 0x10 to 0x1F.
Bytes mac(std::uint8_t first = 0xA0)
{
    Bytes code(16);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(first + i);
    return code;
}

// Gives 32 octets from 0x40 to 0x5F. They share no value with the default mac(), so an accessor
// that strays from the public value into the code behind it shows up.
Bytes publicValue()
{
    Bytes value(32);
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<std::uint8_t>(0x40 + i);
    return value;
}

Bytes zeros(std::size_t n)
{
    return Bytes(n, 0);
}

const Keys WrapperKeys{"secure_session_identifier", "sequence_information", "serial_number",
                       "message_tag",               "encapsulated_frame",   "message_authentication_code"};
const Keys TimerKeys{"timer_value", "serial_number", "message_tag", "message_authentication_code"};

// The wrapper's encapsulated frame has no fixed width: its length is the body size less 32. The
// first sample holds 2 + 6 + 6 + 2 + 10 + 16 = 42 octets and yields 10 encapsulated octets; the
// second holds 32 and yields an empty vector, not an error.
std::vector<Row> secureBodyRows()
{
    const Bytes encapsulated{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
    return {
        row<SecureWrapperBody>(zeros(32), 32, WrapperKeys)
            .decodes(concat({{0x00, 0x01}, Sequence, Serial, {0x12, 0x34}, encapsulated, mac()}),
                     {{"secure_session_identifier", v16(1)},
                      {"sequence_information", v64(0x010203040506)},
                      {"serial_number", vbytes(Serial)},
                      {"message_tag", v16(0x1234)},
                      {"encapsulated_frame", vbytes(encapsulated)},
                      {"message_authentication_code", vbytes(mac())}})
            .decodes(concat({{0xFF, 0xFF}, zeros(14), mac(0x10)}), // 32 octets: no encapsulated frame
                     {{"secure_session_identifier", v16(0xFFFF)},
                      {"sequence_information", v64(0)},
                      {"serial_number", vbytes(zeros(6))},
                      {"message_tag", v16(0)},
                      {"encapsulated_frame", vbytes({})},
                      {"message_authentication_code", vbytes(mac(0x10))}}),
        row<SessionAuthenticateBody>(zeros(18), 18, {"user_id", "message_authentication_code"})
            .decodes(concat({{0x00, 0x02}, mac()}),
                     {{"user_id", v8(2)}, {"message_authentication_code", vbytes(mac())}}),
        row<SessionStatusBody>(zeros(2), 2, {"status"})
            .decodes({0x01, 0x00}, {{"status", v8(1)}})
            .decodes({0x05, 0xEE, 0xFF}, {{"status", v8(5)}}), // reserved and further octets stay
        row<TimerNotifyBody>(zeros(30), 30, TimerKeys)
            .decodes(concat({Sequence, Serial, {0xBE, 0xEF}, mac()}),
                     {{"timer_value", v64(0x010203040506)},
                      {"serial_number", vbytes(Serial)},
                      {"message_tag", v16(0xBEEF)},
                      {"message_authentication_code", vbytes(mac())}}),
    };
}

} // namespace

TEST(KnxNetIpSecureBodies, EveryBodyWithAFormFollowsItsDescriptor)
{
    for (const Row& r : secureBodyRows())
        tarvo::test::checkFrameRow(r);
}

// The static forms fill a collection without building a body, so no field width applies: 0xAABB
// lies above the 48 bits a body can hold, yet the collection keeps it. extract demands the exact
// stored type, so each check pins the type as well as the value.
TEST(KnxNetIpSecureBodies, StaticFormsWriteOnlyTheFieldKeysAsPassed)
{
    PropertyCollection wrapper;
    SecureWrapperBody::toPropertyCollection(wrapper, 0x0102, 0xAABB010203040506, Serial, 0x0304,
                                            Buffer(Bytes{1, 2, 3}), mac());
    EXPECT_EQ(wrapper.getProperty("sequence_information").extract<std::uint64_t>(), 0xAABB010203040506u);
    EXPECT_EQ(wrapper.getProperty("encapsulated_frame").extract<Bytes>(), (Bytes{1, 2, 3}));
    EXPECT_EQ(wrapper.getProperty("message_authentication_code").extract<Bytes>(), mac());

    PropertyCollection authenticate;
    SessionAuthenticateBody::toPropertyCollection(authenticate, 0x80, mac(0));
    EXPECT_EQ(authenticate.getProperty("user_id").extract<std::uint8_t>(), 0x80);

    PropertyCollection status;
    SessionStatusBody::toPropertyCollection(status, 3);
    EXPECT_EQ(status.getProperty("status").extract<std::uint8_t>(), 3);

    PropertyCollection timer;
    TimerNotifyBody::toPropertyCollection(timer, 0x1000000000000, Serial, 0xFFFF, mac());
    EXPECT_EQ(timer.getProperty("timer_value").extract<std::uint64_t>(), 0x1000000000000u);
    EXPECT_EQ(timer.getProperty("message_tag").extract<std::uint16_t>(), 0xFFFF);

    for (const PropertyCollection* c : {&wrapper, &authenticate, &status, &timer})
    {
        EXPECT_FALSE(c->hasPropertyKey("frame.name"));
        EXPECT_FALSE(c->hasPropertyKey("frame.data"));
    }
}

// Keys are read in field order, and each value is written before the next key is looked up. A
// failure leaves the earlier fields changed: nothing is rolled back, and a caller that catches the
// exception holds a partly filled body.
TEST(KnxNetIpSecureBodies, FromPropertyCollectionStopsAtTheFirstMissingOrMistypedKey)
{
    PropertyCollection timer;
    timer.setProperty("timer_value", std::uint64_t{0x010203040506});
    TimerNotifyBody notify;
    EXPECT_THROW(notify.fromPropertyCollection(timer), Poco::NotFoundException);
    EXPECT_EQ(notify.getVector(0, 6), Sequence); // written before the missing "serial_number"
    EXPECT_THROW(TimerNotifyBody{timer}, Poco::NotFoundException);

    PropertyCollection authenticate;
    authenticate.setProperty("user_id", 7); // an int, converted
    SessionAuthenticateBody body;
    EXPECT_THROW(body.fromPropertyCollection(authenticate), Poco::NotFoundException);
    EXPECT_EQ(body.getUserId(), 7);
    // user_id is still valid, so reading gets as far as the code; a string has no conversion to an
    // octet vector, hence the other exception type.
    authenticate.setProperty("message_authentication_code", std::string("not octets"));
    EXPECT_THROW(body.fromPropertyCollection(authenticate), Poco::BadCastException);

    PropertyCollection status;
    // 300 exceeds 255, the largest value of a one-octet field, and the conversion raises instead
    // of storing 300 mod 256 = 44.
    status.setProperty("status", 300); // does not fit the field
    EXPECT_THROW(SessionStatusBody{status}, Poco::RangeException);
}

// The code takes the last 16 octets, and the encapsulated frame takes what lies between octet 16
// and the code. With 42 octets the frame is at 16 to 25 and the code at 26 to 41. Neither setter
// resizes the body, so its size has to be right beforehand.
TEST(KnxNetIpSecureBodies, WrapperPlacesTheEncapsulatedFrameBeforeTheCode)
{
    const SecureWrapperBody empty;
    EXPECT_EQ(empty.getEncapsulatedFrame().getSize(), 0u);
    EXPECT_EQ(empty.getMessageAuthenticationCode(), zeros(16));

    SecureWrapperBody wrapper(42, 42);
    const Bytes frame{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    wrapper.setEncapsulatedFrame(Buffer(frame));
    EXPECT_EQ(wrapper.getVector(16, 10), frame);
    wrapper.setMessageAuthenticationCode(mac());
    EXPECT_EQ(wrapper.getVector(26, 16), mac());
    EXPECT_EQ(wrapper.getEncapsulatedFrame().getVector(), frame);
    EXPECT_EQ(wrapper.getSize(), 42u);

    // Five octets cannot fill the ten available, and the setter refuses before it writes any of
    // them.
    EXPECT_THROW(wrapper.setEncapsulatedFrame(Buffer(Bytes(5, 0xEE))), BufferTooSmallException);
    EXPECT_EQ(wrapper.getVector(16, 10), frame);
    // Twelve octets are cut to the first ten; 31 and 32 would otherwise land on the first two
    // octets of the code.
    wrapper.setEncapsulatedFrame(Buffer(Bytes{21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}));
    EXPECT_EQ(wrapper.getVector(16, 10), (Bytes{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
    EXPECT_EQ(wrapper.getVector(26, 16), mac());
}

TEST(KnxNetIpSecureBodies, WrapperFromACollectionKeepsItsEncapsulatedFrame)
{
    Bytes octets = concat({{0x00, 0x07}, Sequence, Serial, {0x00, 0x00}, {0xC0, 0xC1, 0xC2}, mac()});
    PropertyCollection decoded;
    SecureWrapperBody(octets.data(), octets.size(), Buffer::Copy).toPropertyCollection(decoded);
    // The new body must be sized for the encapsulated frame, because the code's offset follows
    // from the size: 16 + 3 + 16 = 35 octets here, where a default body has 32 and no room for the
    // three.
    const SecureWrapperBody rebuilt(decoded);
    EXPECT_EQ(rebuilt.getVector(), octets);
    EXPECT_EQ(rebuilt.getEncapsulatedFrame().getVector(), (Bytes{0xC0, 0xC1, 0xC2}));
}

// Head and code need 16 + 16 = 32 octets. With 20 there is no place for the code and none for a
// frame before it, so their getters and setters throw, while the message tag at octets 14 and 15
// goes on working.
TEST(KnxNetIpSecureBodies, WrapperShorterThan32OctetsHasNoFrameAndNoCode)
{
    SecureWrapperBody shortBody(20, 20);
    EXPECT_THROW(shortBody.getEncapsulatedFrame(), OutOfBoundsException);
    EXPECT_THROW(shortBody.setEncapsulatedFrame(Buffer(Bytes(20, 1))), OutOfBoundsException);
    EXPECT_THROW(shortBody.getMessageAuthenticationCode(), OutOfBoundsException);
    EXPECT_THROW(shortBody.setMessageAuthenticationCode(mac()), OutOfBoundsException);
    shortBody.setMessageTag(0x0102);
    EXPECT_EQ(shortBody.getMessageTag(), 0x0102);

    PropertyCollection c;
    // Decoding does not pass the exceptions on: a field that cannot be read gets the text "---",
    // and the message tag is still written.
    shortBody.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("encapsulated_frame").toString(), "---");
    EXPECT_EQ(c.getProperty("message_authentication_code").toString(), "---");
    EXPECT_EQ(c.getProperty("message_tag").extract<std::uint16_t>(), 0x0102);

    // Below 16 octets the message tag default has no room.
    EXPECT_THROW(SecureWrapperBody(10, 32), OutOfBoundsException);
}

// Both fields take the low six octets of a 64-bit value, big-endian, and drop the top two without
// an error, also when the value comes from a collection. The one-octet status differs: an
// oversized number from a collection throws there.
TEST(KnxNetIpSecureBodies, FortyEightBitFieldsDropTheHighOctets)
{
    SecureWrapperBody wrapper;
    wrapper.setSequenceInformation(0xAABB010203040506);
    EXPECT_EQ(wrapper.getVector(2, 6), Sequence);
    EXPECT_EQ(wrapper.getSequenceInformation(), 0x010203040506u);
    // Octets 1 and 8 border the field at 2 to 7; zeros there show that the dropped 0xAABB did not
    // spill over.
    EXPECT_EQ(wrapper.get(1), 0);
    EXPECT_EQ(wrapper.get(8), 0);

    TimerNotifyBody timer;
    timer.setTimerValue(0xFFFFFFFFFFFFFFFF);
    EXPECT_EQ(timer.getVector(0, 7), concat({Bytes(6, 0xFF), {0x00}}));
    EXPECT_EQ(timer.getTimerValue(), 0xFFFFFFFFFFFFu);

    PropertyCollection c;
    c.setProperty("timer_value", std::uint64_t{0x99AA010203040506});
    c.setProperty("serial_number", Serial);
    c.setProperty("message_tag", 1);
    c.setProperty("message_authentication_code", mac());
    EXPECT_EQ(TimerNotifyBody(c).getVector(0, 6), Sequence);
}

// Each setter listed copies as many octets as its field is wide. Shorter input throws, except an
// empty vector, which is accepted and leaves the body alone.
TEST(KnxNetIpSecureBodies, OctetStringsTakeTheirWidthFromTheStartOfTheVector)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<AbstractProtocolFrame>()> make;
        // The lambdas cast the base reference without a check, so an entry's set must name the
        // same class as its make.
        std::function<void(AbstractProtocolFrame&, const Bytes&)> set;
        std::size_t at;
        std::size_t width;
    };
    const std::vector<Case> cases = {
        {"wrapper serial number", [] { return std::make_unique<SecureWrapperBody>(); },
         [](AbstractProtocolFrame& b, const Bytes& v) { static_cast<SecureWrapperBody&>(b).setSerialNumber(v); }, 8,
         6},
        {"wrapper code", [] { return std::make_unique<SecureWrapperBody>(); },
         [](AbstractProtocolFrame& b, const Bytes& v) {
             static_cast<SecureWrapperBody&>(b).setMessageAuthenticationCode(v);
         },
         16, 16},
        {"authenticate code", [] { return std::make_unique<SessionAuthenticateBody>(); },
         [](AbstractProtocolFrame& b, const Bytes& v) {
             static_cast<SessionAuthenticateBody&>(b).setMessageAuthenticationCode(v);
         },
         2, 16},
        {"timer serial number", [] { return std::make_unique<TimerNotifyBody>(); },
         [](AbstractProtocolFrame& b, const Bytes& v) { static_cast<TimerNotifyBody&>(b).setSerialNumber(v); }, 6, 6},
        {"timer code", [] { return std::make_unique<TimerNotifyBody>(); },
         [](AbstractProtocolFrame& b, const Bytes& v) {
             static_cast<TimerNotifyBody&>(b).setMessageAuthenticationCode(v);
         },
         14, 16},
        {"session response code", [] { return std::make_unique<SessionResponseBody>(); },
         [](AbstractProtocolFrame& b, const Bytes& v) { static_cast<SessionResponseBody&>(b).setAuthenticationCode(v); },
         34, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto body = c.make();
        const Bytes before = body->getVector();
        c.set(*body, {});
        EXPECT_EQ(body->getVector(), before); // an empty vector writes nothing
        // Two octets short means 4 for a six-octet field and 14 for a 16-octet one; neither is
        // empty, which would be accepted.
        EXPECT_THROW(c.set(*body, Bytes(c.width - 2, 0x55)), BufferTooSmallException);
        EXPECT_EQ(body->getVector(), before);
        const Bytes source = mac(0x30); // 16 octets: a 6-octet field takes the first 6
        c.set(*body, source);
        EXPECT_EQ(body->getVector(c.at, c.width), Bytes(source.begin(), source.begin() + c.width));
        EXPECT_EQ(body->getSize(), before.size());
    }
}

// Two octets of identifier, 32 of public value and 16 of code give 50, so the code starts at 34.
TEST(KnxNetIpSecureBodies, SessionResponseLayout)
{
    const SessionResponseBody response(0x1234, Buffer(publicValue()), mac());
    EXPECT_EQ(response.getSize(), 50u);
    EXPECT_EQ(response.getVector(0, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(response.getSessionIdentifier(), 0x1234);
    EXPECT_EQ(response.getPublicValue().getVector(), publicValue());
    EXPECT_EQ(response.getAuthenticationCode(), mac());
    EXPECT_EQ(response.getVector(34), mac());

    const SessionResponseBody empty;
    EXPECT_EQ(empty.getVector(), zeros(50));
    PropertyCollection c;
    EXPECT_EQ(tarvo::test::decodedKeys(empty, c), (Keys{"frame.data", "frame.size"}));

    Bytes two{0x00, 0x05}; // no minimum: the accessors check their octets
    const SessionResponseBody cut(two.data(), two.size(), Buffer::Reference);
    EXPECT_EQ(cut.getSessionIdentifier(), 5);
    EXPECT_THROW(cut.getPublicValue(), OutOfBoundsException);
    EXPECT_THROW(cut.getAuthenticationCode(), OutOfBoundsException);
}

// The public value follows the control endpoint, and its offset is the endpoint's own first octet.
// A default request holds the endpoint alone, 8 octets, and grows to 8 + 32 = 40 once a public
// value is set.
TEST(KnxNetIpSecureBodies, SessionRequestLayout)
{
    SessionRequestBody request;
    EXPECT_EQ(request.getVector(), (Bytes{0x08, 0x02, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(request.publicValueIndex(), 8u);
    EXPECT_THROW(request.getPublicValue(), OutOfBoundsException);

    Hpai endpoint = request.getControlEndpoint();
    EXPECT_TRUE(endpoint.isOwner());
    endpoint.setPortNumber(3671);
    EXPECT_EQ(request.getControlEndpoint().getPortNumber(), 0); // a copy, not a view

    request.setPublicValue(publicValue());
    EXPECT_EQ(request.getSize(), 40u);
    EXPECT_EQ(request.getPublicValue().getVector(), publicValue());

    const SessionRequestBody built(endpoint, Buffer(publicValue()));
    EXPECT_EQ(built.getVector(), concat({{0x08, 0x02, 0, 0, 0, 0, 0x0E, 0x57}, publicValue()}));
    PropertyCollection c;
    EXPECT_EQ(tarvo::test::decodedKeys(built, c), (Keys{"frame.data", "frame.size"}));

    // The public value sits at the endpoint's structure length, read afresh.
    Bytes longer = concat({{0x0A, 0x02, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}, publicValue()});
    const SessionRequestBody wide(longer.data(), longer.size(), Buffer::Reference);
    EXPECT_EQ(wide.publicValueIndex(), 10u);
    EXPECT_EQ(wide.getPublicValue().getVector(), publicValue());
    EXPECT_EQ(wide.getControlEndpoint().getSize(), 10u);

    // The first octet claims 8 octets but two are held, so the endpoint cannot be read and offset
    // 8 lies past the end.
    Bytes two{0x08, 0x02};
    const SessionRequestBody cut(two.data(), two.size(), Buffer::Reference);
    EXPECT_THROW(cut.getControlEndpoint(), OutOfBoundsException);
    EXPECT_THROW(cut.getPublicValue(), OutOfBoundsException);
}
