/*
 * Pins the exception family of the services: names, numeric codes, inheritance, and the
 * translation of device return codes into exceptions. familyCases() is the shared table; one test
 * checks its rows one by one, another throws each entry and sorts it by the handler that catches
 * it. The remaining tests cover the numeric test for negative responses and the two
 * ExceptionBuilder overloads, using outcomeOf() to turn a call into the type, code and text it
 * raised. Codes and texts are written out as literals so that a change in the library shows up
 * here.
 */
#include "support/ExceptionRows.h"
#include "support/Outcome.h"

#include "services/ExceptionBuilder.h"
#include "services/ServicesErrorCodes.h"
#include "services/ServicesException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

using namespace tarvo::services;
using tarvo::knx::RestartType1_ErrorCode;
using tarvo::knx::ReturnCode;
using tarvo::test::Outcome;
using tarvo::test::outcomeOf;

namespace {

using tarvo::test::ExceptionRow;
using tarvo::test::exceptionRow;

// Every class of the family with its name text and code, as the host sees them.
std::vector<ExceptionRow> familyCases()
{
    // Each row gives the class, the base it is expected to have, its name text and its code. Codes
    // are not unique: NoResponseFromDeviceException and its two subclasses share 8196, so they can
    // be told apart by class but not by number.
    return {
        exceptionRow<ServicesException, Poco::Exception>("tarvoServices exception", 8192),
        exceptionRow<UnknownServiceTypeException, ServicesException>("Unknown service type", 8193),
        exceptionRow<AccessPortNotSetException, ServicesException>("Access port not set", 8205),
        exceptionRow<KernelManagerNotSetException, ServicesException>("Kernel manager not set", 8207),
        exceptionRow<ServicePortNotSetException, ServicesException>("Service port not set", 8194),
        exceptionRow<OperationCancelledException, ServicesException>("Operation canceled", 8195),
        exceptionRow<InvalidInputParameterException, ServicesException>("Invalid input parameter", 8197),
        exceptionRow<NoResponseFromDeviceException, ServicesException>("No response from device", 8196),
        exceptionRow<NegativeConfirmException, NoResponseFromDeviceException>("No response from device (received negative L_Data.con)", 8196),
        exceptionRow<ResponseTimeoutException, NoResponseFromDeviceException>("No response from device", 8196),
        exceptionRow<DeviceErrorException, ServicesException>("Device error", 8198),
        exceptionRow<ObjectTypeNotSupportedException, ServicesException>("The object type is not supported by the remote device", 8199),
        exceptionRow<PropertyIdNotSupportedException, ServicesException>("The PID is not supported by the remote device", 8200),
        exceptionRow<NoDeviceInProgModeException, ServicesException>("No device in programming mode", 8201),
        exceptionRow<MoreDevicesInProgModeException, ServicesException>("More than one device in programming mode", 8202),
        exceptionRow<WriteIndAddrFailedException, ServicesException>("Writing individual address failed", 8203),
        exceptionRow<WriteDomainAddrFailedException, ServicesException>("Writing domain address failed", 8204),
        exceptionRow<NegativeResponseException, ServicesException>("Negative Response", 8206),
        exceptionRow<DisconnectedException, ServicesException>("Connection Disconnected", 8208),
        exceptionRow<IndividualAddressAlreadyUsedException, ServicesException>("Individual Address is already used by another device", 8209),
        exceptionRow<NegativeResponseDeviceProtectedException, NegativeResponseException>(
            "NegativeResponse: The device is protected and no valid key is known", 8224),
        exceptionRow<NegativeResponseMemoryErrorException, NegativeResponseException>("NegativeResponse: Memory error", 8353),
        exceptionRow<NegativeResponseCommandInvalidException, NegativeResponseException>("NegativeResponse: Command invalid", 8354),
        exceptionRow<NegativeResponseCommandImpossibleException, NegativeResponseException>("NegativeResponse: Command impossible", 8355),
        exceptionRow<NegativeResponseLengthExceedsMaxApduException, NegativeResponseException>("NegativeResponse: Device capabilities", 8356),
        exceptionRow<NegativeResponseDataOverflowException, NegativeResponseException>("NegativeResponse: Data overflow", 8357),
        exceptionRow<NegativeResponseDataMinException, NegativeResponseException>("NegativeResponse: Out of MinRange", 8358),
        exceptionRow<NegativeResponseDataMaxException, NegativeResponseException>("NegativeResponse: Out of MaxRange", 8359),
        exceptionRow<NegativeResponseDataVoidException, NegativeResponseException>("NegativeResponse: Void data", 8360),
        exceptionRow<NegativeResponseTemporarilyNotAvailableException, NegativeResponseException>("NegativeResponse: Temporarily not available", 8361),
        exceptionRow<NegativeResponseAccessWriteOnlyException, NegativeResponseException>("NegativeResponse: Write only", 8362),
        exceptionRow<NegativeResponseAccessReadOnlyException, NegativeResponseException>("NegativeResponse: Read only", 8363),
        exceptionRow<NegativeResponseAccessDeniedException, NegativeResponseException>("NegativeResponse: Access denied", 8364),
        exceptionRow<NegativeResponseAddressVoidException, NegativeResponseException>("NegativeResponse: Void address", 8365),
        exceptionRow<NegativeResponseDataTypeConflictException, NegativeResponseException>("NegativeResponse: Data type conflict", 8366),
        exceptionRow<NegativeResponseUnsupportedEraseCodeException, NegativeResponseException>("NegativeResponse: Unsupported erase code", 8448),
        exceptionRow<NegativeResponseInvalidChannelException, NegativeResponseException>("NegativeResponse: Invalid channel", 8449),
    };
}

} // namespace

TEST(ServicesExceptionTest, EveryClassHasItsNameCodeAndBase)
{
    const auto cases = familyCases();
    // A new class needs a row above and a higher count here; one that derives from
    // NegativeResponseException also raises the 18 in the next test.
    ASSERT_EQ(cases.size(), 37u);
    for (const auto& c : cases)
        tarvo::test::expectExceptionRow(c);

    // A message follows the name text in the display text; the name never changes.
    const InvalidInputParameterException invalid("input.PropertyId");
    // name() returns a C string, so the contents are compared, not the pointers.
    EXPECT_STREQ(invalid.name(), "Invalid input parameter");
    EXPECT_EQ(invalid.code(), 8197);
    EXPECT_EQ(invalid.displayText(), "Invalid input parameter: input.PropertyId");
    const NegativeConfirmException joined("sent", "twice");
    // The two-argument constructor joins both parts with a colon and a space into one message.
    EXPECT_EQ(joined.message(), "sent: twice");
}

TEST(ServicesExceptionTest, FamiliesCatchTheirSubclasses)
{
    // Listed in the order of the rows in familyCases(), because the comparison below goes by
    // index.
    const std::vector<std::string> noResponse = {"NoResponseFromDeviceException", "NegativeConfirmException",
                                                 "ResponseTimeoutException"};
    std::vector<std::string> caughtAsNoResponse;
    std::vector<std::string> caughtAsNegative;
    for (const auto& c : familyCases())
    {
        try
        {
            // rethrow() is virtual and throws the object's own class, so the handlers see the
            // subclass although the row hands it out through a more general type. The handlers for
            // the two families must stand before the one for ServicesException, their common base,
            // which would otherwise catch everything.
            c.make()->rethrow();
        }
        catch (const NoResponseFromDeviceException& e)
        {
            caughtAsNoResponse.push_back(e.className());
            // Holds for the subclasses as well, since none of the three has a code of its own.
            EXPECT_EQ(e.code(), 8196);
        }
        catch (const NegativeResponseException& e)
        {
            caughtAsNegative.push_back(e.className());
        }
        catch (const ServicesException&)
        {
        }
    }
    // Fatal on a mismatch, since the loop indexes caughtAsNoResponse by the positions of
    // noResponse.
    ASSERT_EQ(caughtAsNoResponse.size(), 3u);
    for (std::size_t i = 0; i < noResponse.size(); ++i)
        EXPECT_NE(caughtAsNoResponse[i].find(noResponse[i]), std::string::npos) << caughtAsNoResponse[i];
    // NegativeResponseException and its 17 subclasses.
    EXPECT_EQ(caughtAsNegative.size(), 18u);

    // A copy thrown through a base reference keeps its class.
    const NegativeResponseAccessDeniedException denied("level 3");
    // Cloning goes through the base on purpose: a plain copy of this reference would be cut down
    // to ServicesException and lose the subclass. clone() returns a new object that the caller
    // owns, hence the unique_ptr.
    const ServicesException& base = denied;
    std::unique_ptr<Poco::Exception> copy(base.clone());
    EXPECT_STREQ(copy->name(), denied.name());
    EXPECT_EQ(copy->message(), "level 3");
    // The clone must also throw as the subclass, not just carry its name and message.
    EXPECT_THROW(copy->rethrow(), NegativeResponseAccessDeniedException);
}

TEST(ServicesErrorCodesTest, NegativeResponseCodes)
{
    // Counted as negative are 8206 and the block from 8353 to 8366, tested at both ends and just
    // outside them (8352 and 8367). The numeric test is narrower than the class family: 8224, 8448
    // and 8449 belong to subclasses of NegativeResponseException, yet are expected to be false.
    // Code that must cover them has to catch the class.
    const struct
    {
        int code;
        bool negative;
    } cases[] = {
        {8206, true},  {8353, true},  {8360, true},  {8366, true},  {8352, false}, {8367, false}, {8224, false},
        {8448, false}, {8449, false}, {8196, false}, {8192, false}, {0, false},    {-8206, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServicesErrorCodes::isNegativeResponseError(c.code), c.negative) << c.code;
}

TEST(ExceptionBuilderTest, ReturnCodes)
{
    // Return codes 0xF1 to 0xFE each have a class of their own, and the exception code is the
    // return code plus 8112: 0xF1 is 241 and gives 8353, 0xFE is 254 and gives 8366. The other
    // nonzero values listed, among them 0xF0 and 0xFF right beside that block, fall back to the
    // general NegativeResponseException with 8206.
    const struct
    {
        unsigned int returnCode;
        // Compared for exact equality, so a subclass in place of the expected general class fails,
        // which a catch by base would not reveal. std::type_index is used because type_info itself
        // cannot be copied into a table.
        std::type_index type;
        int code;
    } cases[] = {
        {0x01, typeid(NegativeResponseException), 8206},
        {0x20, typeid(NegativeResponseException), 8206},
        {0x60, typeid(NegativeResponseException), 8206},
        {0xF0, typeid(NegativeResponseException), 8206},
        {0xF1, typeid(NegativeResponseMemoryErrorException), 8353},
        {0xF2, typeid(NegativeResponseCommandInvalidException), 8354},
        {0xF3, typeid(NegativeResponseCommandImpossibleException), 8355},
        {0xF4, typeid(NegativeResponseLengthExceedsMaxApduException), 8356},
        {0xF5, typeid(NegativeResponseDataOverflowException), 8357},
        {0xF6, typeid(NegativeResponseDataMinException), 8358},
        {0xF7, typeid(NegativeResponseDataMaxException), 8359},
        {0xF8, typeid(NegativeResponseDataVoidException), 8360},
        {0xF9, typeid(NegativeResponseTemporarilyNotAvailableException), 8361},
        {0xFA, typeid(NegativeResponseAccessWriteOnlyException), 8362},
        {0xFB, typeid(NegativeResponseAccessReadOnlyException), 8363},
        {0xFC, typeid(NegativeResponseAccessDeniedException), 8364},
        {0xFD, typeid(NegativeResponseAddressVoidException), 8365},
        {0xFE, typeid(NegativeResponseDataTypeConflictException), 8366},
        {0xFF, typeid(NegativeResponseException), 8206},
    };
    // Zero stands apart from the table: the builder returns without throwing, which outcomeOf()
    // reports as type void.
    EXPECT_EQ(outcomeOf([] { ExceptionBuilder::throwNegativeResponseException(ReturnCode(0x00)); }).type,
              std::type_index(typeid(void)));
    for (const auto& c : cases)
    {
        const Outcome raised = outcomeOf([&] {
            // The cast selects the overload as well as the value. The same number means something
            // else as a restart error: 1 gives the general exception with 8206 here, but access
            // denied with 8364 in the restart test.
            ExceptionBuilder::throwNegativeResponseException(static_cast<ReturnCode>(c.returnCode));
        });
        EXPECT_EQ(raised.type, c.type) << std::hex << c.returnCode;
        EXPECT_EQ(raised.code, c.code) << std::hex << c.returnCode;
    }
    // The text is the class's name text alone; the builder adds no message with the return code.
    EXPECT_EQ(outcomeOf([] { ExceptionBuilder::throwNegativeResponseException(ReturnCode(0xF4)); }).text,
              "NegativeResponse: Device capabilities");
}

TEST(ExceptionBuilderTest, RestartErrorCodes)
{
    // Zero throws nothing and shows as type void with code 0. The values 1 to 3 have their own
    // classes; 4 and 255 stand for the unmapped rest and give the general exception.
    const struct
    {
        unsigned int errorCode;
        std::type_index type;
        int code;
    } cases[] = {
        {0, typeid(void), 0},
        {1, typeid(NegativeResponseAccessDeniedException), 8364},
        {2, typeid(NegativeResponseUnsupportedEraseCodeException), 8448},
        {3, typeid(NegativeResponseInvalidChannelException), 8449},
        {4, typeid(NegativeResponseException), 8206},
        {255, typeid(NegativeResponseException), 8206},
    };
    for (const auto& c : cases)
    {
        const Outcome raised = outcomeOf([&] {
            ExceptionBuilder::throwNegativeResponseException(static_cast<RestartType1_ErrorCode>(c.errorCode));
        });
        EXPECT_EQ(raised.type, c.type) << c.errorCode;
        EXPECT_EQ(raised.code, c.code) << c.errorCode;
        // Skips the row for 0, where nothing was thrown and there is no text to look at.
        if (c.code != 0)
        {
            // A subclass's name text has a single colon, so both searches find the same place; an
            // added message would bring a second colon and move the last one. The general name
            // "Negative Response" has none, and both searches then return npos.
            EXPECT_EQ(raised.text.find(':'), raised.text.rfind(':')) << "no message of its own: " << raised.text;
        }
    }
}
