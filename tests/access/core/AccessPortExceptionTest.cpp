/*
 * Checks the exception classes thrown around access ports and the ExceptionBuilder that picks one
 * of them from a status byte. A single table ties a class to its name text, its code and a
 * function that throws it; the class tests walk through the table, while the builder tests look up
 * the class they expect in it. Both go through capture(), which turns a throw into an owned
 * object, so that the checks run outside a catch block. The builder tests also watch one logger,
 * because an unknown KNXnet/IP status is logged and an unknown return code is not.
 */
#include "access/core/AccessPortException.h"
#include "access/core/ExceptionBuilder.h"

#include "support/LogCapture.h"

#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>

using namespace tarvo::access;

namespace {

// One row of the table. The type identifies the row, since codes are not unique: 0x1011 belongs to
// two classes.
struct ClassCase
{
    // A type_index, unlike the type_info that typeid yields, can be copied and compared, which
    // lets it sit in a vector and serve as a value in the maps below.
    std::type_index type;
    const char* name;
    int code;
    std::function<void(const std::string&)> raise;    // throws the class with a message
    std::function<bool(const Poco::Exception&)> isA; // true for the class and its subclasses
};

// Builds the row for E. The two lambdas are where E survives: once they are stored as
// std::function, rows of different classes share one type and fit into one vector.
template <typename E>
ClassCase row(const char* name, int code)
{
    // The values follow the order of the fields in ClassCase. `throw E(m)` names the class itself,
    // so exactly E is thrown, whereas the dynamic_cast also accepts classes derived from E.
    return {typeid(E), name, code, [](const std::string& m) { throw E(m); },
            [](const Poco::Exception& e) { return dynamic_cast<const E*>(&e) != nullptr; }};
}

// Expected name texts and codes of every class of the family.
std::vector<ClassCase> familyCases()
{
    // The order of the rows has no meaning for the tests. A row added or removed changes the total
    // of 52 checked below and, for a class under KnxNetIpException or NegativeResponseException,
    // the counts 19 or 15 as well.
    return {
        row<AccessPortException>("tarvoAccess exception", 0x1000),
        row<AvaiablePortsException>("There are no available access ports", 0x1001),
        row<PortOpenException>("The port is not open", 0x1002),
        row<InterfaceNotConnectedException>("The interface is not connected", 0x1018),
        row<UnsupportedPortTypeException>("The port type is not supported", 0x1003),
        row<UnsupportedProtocolException>("The protocol is not supported", 0x1004),
        row<UnsupportedLayerException>("The layer is not supported", 0x1005),
        row<ProtocolWriteValidationException>("Protocol write validation failed", 0x1006),
        row<UnsupportedLocalDeviceMgmtPropertyException>("The local device management property is not supported",
                                                         0x1007),
        row<WriteLocalDeviceMgmtException>("Write local device management failed", 0x1008),
        row<NoResponseLocalDeviceException>("No response from local device", 0x1009),
        row<LDataConfirmTimeoutException>("L_Data.con timeout", 0x100A),
        row<InvalidTelegramException>("Invalid Telegram", 0x1016),
        row<TelegramTimeoutException>("Telegram timeout", 0x1017),
        row<NoPreferredProtocolFoundException>("No preferred protocol found", 0x1023),
        row<NoPreferredLayerFoundException>("No preferred layer found", 0x1024),
        row<ProtocolNotSetException>("The protocol is not set", 0x1025),
        row<LRawConfirmTimeoutException>("L_Raw.con timeout", 0x10F0),
        row<KnxNetIpException>("KNXnet/IP exception", 0x1019),
        row<NegativeResponseException>("Negative Response", 0x1100),
        row<AnyErrorException>("Any further undefined, possibly implementation specific error has occurred", 0x100B),
        row<HostProtocolTypeException>("The requested host protocol is not supported", 0x100C),
        row<VersionNotSupportedException>("The requested protocol version is not supported", 0x100D),
        row<SequenceNumberException>("The received sequence number is out of order", 0x100E),
        row<ConnectionTypeException>("The device does not support the requested connection type", 0x100F),
        row<ConnectionOptionException>("The device does not support one or more requested connection options",
                                       0x1010),
        row<NoMoreConnectionsException>("Device can not open any more connections", 0x1011),
        row<DeviceManagementAlreadyOpenException>("Device management connection already used by other client",
                                                  0x1011),
        row<TunnelingLayerException>("The device does not support the requested tunneling layer", 0x1012),
        row<ConnectionIdException>("The device cannot find an active data connection with the specified ID", 0x1013),
        row<DataConnectionException>(
            "The device detects an error concerning the data connection with the specified ID", 0x1014),
        row<KnxConnectionException>("No connection to the KNX bus", 0x1015),
        row<NoMoreUniqueConnectionsException>("Device has no more now unique additional addresses", 0x1027),
        row<AuthorisationErrorException>("The client is not authorized to use the requested individual address",
                                         0x1028),
        row<TunnellingAddressException>("The requested individual address is not a tunneling individual address",
                                        0x1029),
        row<ConnectionInUseException>("The requested individual address is in use", 0x102A),
        row<DeviceAuthenticationCodeInvalidException>("The device authentication code is invalid", 0x101A),
        row<AuthenticationFailedException>("The authentication failed", 0x101B),
        row<NegativeResponseMemoryErrorException>("NegativeResponse: Memory error", 0x1101),
        row<NegativeResponseCommandInvalidException>("NegativeResponse: Command invalid", 0x1102),
        row<NegativeResponseCommandImpossibleException>("NegativeResponse: Command impossible", 0x1103),
        row<NegativeResponseLengthExceedsMaxApduException>("NegativeResponse: Device capabilities", 0x1104),
        row<NegativeResponseDataOverflowException>("NegativeResponse: Data overflow", 0x1105),
        row<NegativeResponseDataMinException>("NegativeResponse: Out of MinRange", 0x1106),
        row<NegativeResponseDataMaxException>("NegativeResponse: Out of MaxRange", 0x1107),
        row<NegativeResponseDataVoidException>("NegativeResponse: Void data", 0x1108),
        row<NegativeResponseTemporarilyNotAvailableException>("NegativeResponse: Temporarily not available", 0x1109),
        row<NegativeResponseAccessWriteOnlyException>("NegativeResponse: Write only", 0x110A),
        row<NegativeResponseAccessReadOnlyException>("NegativeResponse: Read only", 0x110B),
        row<NegativeResponseAccessDeniedException>("NegativeResponse: Access denied", 0x110C),
        row<NegativeResponseAddressVoidException>("NegativeResponse: Void address", 0x110D),
        row<NegativeResponseDataTypeConflictException>("NegativeResponse: Data type conflict", 0x110E),
    };
}

// Finds the row of a class by its type. Searching by code would be ambiguous: 0x1011 would always
// give NoMoreConnectionsException, whose row comes before that of
// DeviceManagementAlreadyOpenException.
const ClassCase& familyCase(std::type_index type)
{
    // Static because the function returns a reference into the vector; it is built on the first
    // call and not changed afterwards, so the references stay valid between tests.
    static const std::vector<ClassCase> cases = familyCases();
    // A linear search is enough for a table of this size.
    for (const auto& c : cases)
        if (c.type == type)
            return c;
    // Reached when a builder test expects a class that has no row. The exception leaves the test
    // body, and GoogleTest reports it as a failure of that test.
    throw std::logic_error("not a class of the family");
}

// Runs f and returns what it threw as an object owned by the caller, or null when f returned
// normally. An exception outside the Poco family is not caught and goes on to the caller.
std::unique_ptr<Poco::Exception> capture(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const Poco::Exception& e)
    {
        // The caught object ends with the handler, so a clone is handed out. clone() is virtual: a
        // copy made through the static type Poco::Exception would lose the class that the tests
        // ask for.
        return std::unique_ptr<Poco::Exception>(e.clone());
    }
    return nullptr;
}

} // namespace

// Throws each class twice, without and with a message, and compares what the object reports with
// its row. The exact type is compared, not only the base, so a class that clones itself as its
// parent is noticed here.
TEST(AccessPortException, EveryClassHasItsNameCodeAndBase)
{
    const auto cases = familyCases();
    // Guards the table itself: a row lost by accident would otherwise just make the loop shorter
    // and leave the test green.
    EXPECT_EQ(cases.size(), 52u);
    for (const auto& c : cases)
    {
        // Adds the name text to a failure message, as the line number alone would not tell which
        // row failed.
        SCOPED_TRACE(c.name);
        // With an empty message the display text is the bare name, without the separator ": ".
        auto plain = capture([&] { c.raise(""); });
        // An ASSERT, since the following lines dereference the pointer; null means that nothing
        // was thrown.
        ASSERT_TRUE(plain);
        // typeid of the object itself, so that no call of the pointer's operator* is in its operand.
        const Poco::Exception& plainObject = *plain;
        EXPECT_EQ(std::type_index(typeid(plainObject)), c.type);
        EXPECT_STREQ(plain->name(), c.name);
        // what() gives the fixed name text of the class; the message shows up in displayText()
        // only.
        EXPECT_STREQ(plain->what(), c.name);
        EXPECT_EQ(plain->code(), c.code);
        EXPECT_EQ(plain->displayText(), c.name);
        // className() is compared with typeid's own text because that text depends on the compiler
        // and cannot be written as a literal.
        EXPECT_STREQ(plain->className(), typeid(plainObject).name());
        EXPECT_NE(dynamic_cast<const AccessPortException*>(plain.get()), nullptr);

        auto withText = capture([&] { c.raise("detail"); });
        // For PortOpenException, for example, this is "The port is not open: detail".
        EXPECT_EQ(withText->displayText(), std::string(c.name) + ": detail");
    }
}

// Handlers may catch a whole group by its base, so the test counts how many rows are instances of
// each of the two group bases. A class moved to another parent changes a count.
TEST(AccessPortException, SubfamiliesAreCaughtThroughTheirBases)
{
    int knxNetIp = 0;
    int negative = 0;
    for (const auto& c : familyCases())
    {
        auto e = capture([&] { c.raise(""); });
        // The comparison adds 1 or 0. A dynamic_cast of null gives null, so a row that threw
        // nothing would show up as a count that is too low and not as a crash.
        knxNetIp += dynamic_cast<const KnxNetIpException*>(e.get()) != nullptr;
        negative += dynamic_cast<const NegativeResponseException*>(e.get()) != nullptr;
    }
    EXPECT_EQ(knxNetIp, 19); // the base and its 18 classes
    EXPECT_EQ(negative, 15); // the base and its 14 classes

    // The two classes share the code 0x1011, and the more specific one derives from the other: a
    // handler for NoMoreConnectionsException catches both.
    EXPECT_THROW(throw DeviceManagementAlreadyOpenException(), NoMoreConnectionsException);
}

// Covers the constructors that the table does not use: message with argument, nested exception,
// message with code, and code alone.
TEST(AccessPortException, ConstructorsKeepMessageArgumentNestedAndCode)
{
    // The argument is joined to the message with ": ", and an empty argument leaves the separator
    // out too.
    UnsupportedLayerException withArg("layer", "32");
    EXPECT_EQ(withArg.message(), "layer: 32");
    EXPECT_EQ(UnsupportedLayerException("layer", "").message(), "layer");

    // The temporary TimeoutException is gone after this statement, so the outer exception has to
    // keep a clone of it.
    PortOpenException nested("outer", Poco::TimeoutException("inner"));
    ASSERT_NE(nested.nested(), nullptr);
    EXPECT_EQ(nested.nested()->message(), "inner");

    PortOpenException copy(nested);
    ASSERT_NE(copy.nested(), nullptr);
    // The copy has a nested object of its own. With a shared pointer, both destructors would
    // delete the same object.
    EXPECT_NE(copy.nested(), nested.nested());
    EXPECT_EQ(copy.nested()->message(), "inner");

    // A code passed to the constructor replaces the default but does not change the class: 0x1005
    // is the code of UnsupportedLayerException, yet a handler for that class would miss this
    // object. Callers that compare codes and callers that catch by class can therefore see
    // different things.
    auto layerCode = capture([] { throw AccessPortException("x", 0x1005); });
    EXPECT_EQ(layerCode->code(), UnsupportedLayerException().code());
    EXPECT_EQ(dynamic_cast<const UnsupportedLayerException*>(layerCode.get()), nullptr);
    EXPECT_EQ(AccessPortException(7).code(), 7);
}

// clone() and rethrow() are virtual and have to be overridden in each class. Where an override is
// missing, the inherited one copies or throws the parent, and the type checks below fail for that
// row.
TEST(AccessPortException, CloneAndRethrowKeepTheDynamicClass)
{
    for (const auto& c : familyCases())
    {
        SCOPED_TRACE(c.name);
        auto original = capture([&] { c.raise("message"); });
        std::unique_ptr<Poco::Exception> cloned(original->clone());
        const Poco::Exception& clonedObject = *cloned;
        EXPECT_EQ(std::type_index(typeid(clonedObject)), c.type);
        EXPECT_EQ(cloned->message(), "message");
        EXPECT_EQ(cloned->code(), c.code);

        // The exception is caught by its base and thrown again from there, as code that passes on
        // a stored exception does. A plain `throw e` at this place would slice it to
        // AccessPortException; rethrow() keeps the class. The second throw leaves the inner
        // handler and is taken by capture().
        auto rethrown = capture([&] {
            try
            {
                c.raise("message");
            }
            catch (const AccessPortException& e)
            {
                e.rethrow();
            }
        });
        ASSERT_TRUE(rethrown);
        const Poco::Exception& rethrownObject = *rethrown;
        EXPECT_EQ(std::type_index(typeid(rethrownObject)), c.type);
        EXPECT_TRUE(c.isA(*rethrown));
        EXPECT_EQ(rethrown->message(), "message");
    }
}

// Gives each builder test a fresh capture of the logger the builder writes to.
class ExceptionBuilderTest : public ::testing::Test
{
protected:

    // Has to stay the first member: members are initialised in the order of declaration, and the
    // two below are taken from it.
    tarvo::test::LogCapture log{{"knx.access.Exception"}};
    Poco::Logger& logger = log.logger();
    tarvo::test::CapturingChannel* channel = &log.channel();
};

// Tries the whole range of the status byte, so that the values without a class of their own are
// covered along with the known ones.
TEST_F(ExceptionBuilderTest, EveryKnxNetIpStatus)
{
    const std::map<int, std::type_index> known = {
        {0x01, typeid(HostProtocolTypeException)},
        {0x02, typeid(VersionNotSupportedException)},
        {0x04, typeid(SequenceNumberException)},
        {0x0F, typeid(AnyErrorException)},
        {0x21, typeid(ConnectionIdException)},
        {0x22, typeid(ConnectionTypeException)},
        {0x23, typeid(ConnectionOptionException)},
        {0x24, typeid(NoMoreConnectionsException)},
        {0x25, typeid(NoMoreUniqueConnectionsException)},
        {0x26, typeid(DataConnectionException)},
        {0x27, typeid(KnxConnectionException)},
        {0x28, typeid(AuthorisationErrorException)},
        {0x29, typeid(TunnelingLayerException)},
        {0x2D, typeid(TunnellingAddressException)},
        {0x2E, typeid(ConnectionInUseException)},
    };

    // Status 0 means no error, and the builder returns normally.
    EXPECT_NO_THROW(ExceptionBuilder::throwKnxNetIpException(0));
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int status = 1; status <= 0xFF; ++status)
    {
        SCOPED_TRACE(status);
        // Drops the messages of the previous status, so that the checks below see only those of
        // this one.
        channel->clear();
        auto e = capture([&] { ExceptionBuilder::throwKnxNetIpException(static_cast<std::uint8_t>(status)); });
        ASSERT_TRUE(e);
        const Poco::Exception& object = *e;
        // find() and not operator[], which would need a default value that std::type_index does
        // not have.
        auto it = known.find(status);
        if (it != known.end())
        {
            const ClassCase& expected = familyCase(it->second);
            EXPECT_EQ(std::type_index(typeid(object)), expected.type);
            EXPECT_EQ(e->code(), expected.code);
            EXPECT_EQ(e->displayText(), expected.name);
            // A known status is fully described by its class, so nothing is logged for it.
            EXPECT_TRUE(channel->texts().empty());
        }
        else
        {
            EXPECT_EQ(std::type_index(typeid(object)), std::type_index(typeid(KnxNetIpException)));
            // For an unknown status the code is the raw status and not the 0x1019 of the class:
            // status 0x03 gives code 3. The caller can thus still tell which value arrived.
            EXPECT_EQ(e->code(), status);
            EXPECT_EQ(e->displayText(), "KNXnet/IP exception: Unknown KNXnet/IP status code");
            const auto messages = channel->messages();
            ASSERT_EQ(messages.size(), 1u);
            // The log text shows the status in decimal, for example 42 for 0x2A.
            EXPECT_EQ(messages[0].getText(), "Unknown KNXnet/IP status code " + std::to_string(status));
            EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_WARNING);
            EXPECT_NE(messages[0].getSourceFile(), nullptr);
            EXPECT_GT(messages[0].getSourceLine(), 0);
        }
    }
}

TEST_F(ExceptionBuilderTest, UnknownStatusIsNotLoggedBelowWarningLevel)
{
    // In Poco a more severe priority has a lower number, and a logger drops messages whose number
    // is above its level; with the level at error, a warning no longer passes.
    logger.setLevel(Poco::Message::PRIO_ERROR);
    // 0x2A has no class of its own, so the path that logs is taken. The exception must come
    // whether or not the warning is written.
    EXPECT_THROW(ExceptionBuilder::throwKnxNetIpException(0x2A), KnxNetIpException);
    EXPECT_TRUE(channel->texts().empty());
}

// The same walk for the return codes. Classes of their own exist for 0xF1 to 0xFE; the rest, such
// as 0x01 or 0xFF, fall back to the base class.
TEST_F(ExceptionBuilderTest, EveryKnxReturnCode)
{
    const std::map<int, std::type_index> known = {
        {0xF1, typeid(NegativeResponseMemoryErrorException)},
        {0xF2, typeid(NegativeResponseCommandInvalidException)},
        {0xF3, typeid(NegativeResponseCommandImpossibleException)},
        {0xF4, typeid(NegativeResponseLengthExceedsMaxApduException)},
        {0xF5, typeid(NegativeResponseDataOverflowException)},
        {0xF6, typeid(NegativeResponseDataMinException)},
        {0xF7, typeid(NegativeResponseDataMaxException)},
        {0xF8, typeid(NegativeResponseDataVoidException)},
        {0xF9, typeid(NegativeResponseTemporarilyNotAvailableException)},
        {0xFA, typeid(NegativeResponseAccessWriteOnlyException)},
        {0xFB, typeid(NegativeResponseAccessReadOnlyException)},
        {0xFC, typeid(NegativeResponseAccessDeniedException)},
        {0xFD, typeid(NegativeResponseAddressVoidException)},
        {0xFE, typeid(NegativeResponseDataTypeConflictException)},
    };

    // Code 0 does not throw, even though a text is given.
    EXPECT_NO_THROW(ExceptionBuilder::throwNegativeResponseException(tarvo::knx::ReturnCode{0}, "text"));
    for (int code = 1; code <= 0xFF; ++code)
    {
        SCOPED_TRACE(code);
        auto e = capture([&] {
            ExceptionBuilder::throwNegativeResponseException(static_cast<tarvo::knx::ReturnCode>(code), "Write failed");
        });
        ASSERT_TRUE(e);
        const Poco::Exception& object = *e;
        // The caller's text becomes the message for known and unknown codes alike.
        EXPECT_EQ(e->message(), "Write failed");
        auto it = known.find(code);
        if (it != known.end())
        {
            const ClassCase& expected = familyCase(it->second);
            EXPECT_EQ(std::type_index(typeid(object)), expected.type);
            EXPECT_EQ(e->code(), expected.code);
            EXPECT_EQ(e->displayText(), std::string(expected.name) + ": Write failed");
        }
        else
        {
            EXPECT_EQ(std::type_index(typeid(object)), std::type_index(typeid(NegativeResponseException)));
            // Unlike the KNXnet/IP path, an unknown return code is not kept: the code stays that
            // of the class, so 0x01 and 0xFF give equal exceptions.
            EXPECT_EQ(e->code(), 0x1100);
            EXPECT_EQ(e->displayText(), "Negative Response: Write failed");
        }
    }
    // Checked once after the loop, as the channel is not cleared in between: none of the 255 codes
    // may have logged anything.
    EXPECT_TRUE(channel->texts().empty());
}
