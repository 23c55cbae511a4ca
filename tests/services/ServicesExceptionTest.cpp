#include "support/ExceptionClassCase.h"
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

using ClassCase = tarvo::test::ExceptionClassCase;
using tarvo::test::exceptionClass;

// Every class of the family with its name text and code, as the host sees them.
std::vector<ClassCase> familyCases()
{
    return {
        exceptionClass<ServicesException>("tarvoServices exception", 8192),
        exceptionClass<UnknownServiceTypeException>("Unknown service type", 8193),
        exceptionClass<AccessPortNotSetException>("Access port not set", 8205),
        exceptionClass<KernelManagerNotSetException>("Kernel manager not set", 8207),
        exceptionClass<ServicePortNotSetException>("Service port not set", 8194),
        exceptionClass<OperationCancelledException>("Operation canceled", 8195),
        exceptionClass<InvalidInputParameterException>("Invalid input parameter", 8197),
        exceptionClass<NoResponseFromDeviceException>("No response from device", 8196),
        exceptionClass<NegativeConfirmException>("No response from device (received negative L_Data.con)", 8196),
        exceptionClass<ResponseTimeoutException>("No response from device", 8196),
        exceptionClass<DeviceErrorException>("Device error", 8198),
        exceptionClass<ObjectTypeNotSupportedException>("The object type is not supported by the remote device", 8199),
        exceptionClass<PropertyIdNotSupportedException>("The PID is not supported by the remote device", 8200),
        exceptionClass<NoDeviceInProgModeException>("No device in programming mode", 8201),
        exceptionClass<MoreDevicesInProgModeException>("More than one device in programming mode", 8202),
        exceptionClass<WriteIndAddrFailedException>("Writing individual address failed", 8203),
        exceptionClass<WriteDomainAddrFailedException>("Writing domain address failed", 8204),
        exceptionClass<NegativeResponseException>("Negative Response", 8206),
        exceptionClass<DisconnectedException>("Connection Disconnected", 8208),
        exceptionClass<IndividualAddressAlreadyUsedException>("Individual Address is already used by another device", 8209),
        exceptionClass<NegativeResponseDeviceProtectedException>(
            "NegativeResponse: The device is protected and no valid key is known", 8224),
        exceptionClass<NegativeResponseMemoryErrorException>("NegativeResponse: Memory error", 8353),
        exceptionClass<NegativeResponseCommandInvalidException>("NegativeResponse: Command invalid", 8354),
        exceptionClass<NegativeResponseCommandImpossibleException>("NegativeResponse: Command impossible", 8355),
        exceptionClass<NegativeResponseLengthExceedsMaxApduException>("NegativeResponse: Device capabilities", 8356),
        exceptionClass<NegativeResponseDataOverflowException>("NegativeResponse: Data overflow", 8357),
        exceptionClass<NegativeResponseDataMinException>("NegativeResponse: Out of MinRange", 8358),
        exceptionClass<NegativeResponseDataMaxException>("NegativeResponse: Out of MaxRange", 8359),
        exceptionClass<NegativeResponseDataVoidException>("NegativeResponse: Void data", 8360),
        exceptionClass<NegativeResponseTemporarilyNotAvailableException>("NegativeResponse: Temporarily not available", 8361),
        exceptionClass<NegativeResponseAccessWriteOnlyException>("NegativeResponse: Write only", 8362),
        exceptionClass<NegativeResponseAccessReadOnlyException>("NegativeResponse: Read only", 8363),
        exceptionClass<NegativeResponseAccessDeniedException>("NegativeResponse: Access denied", 8364),
        exceptionClass<NegativeResponseAddressVoidException>("NegativeResponse: Void address", 8365),
        exceptionClass<NegativeResponseDataTypeConflictException>("NegativeResponse: Data type conflict", 8366),
        exceptionClass<NegativeResponseUnsupportedEraseCodeException>("NegativeResponse: Unsupported erase code", 8448),
        exceptionClass<NegativeResponseInvalidChannelException>("NegativeResponse: Invalid channel", 8449),
    };
}

} // namespace

TEST(ServicesExceptionTest, EveryClassHasItsNameCodeAndBehaviour)
{
    const auto cases = familyCases();
    ASSERT_EQ(cases.size(), 37u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.raise("");
            FAIL() << "no exception";
        }
        catch (const ServicesException& e)
        {
            EXPECT_EQ(std::type_index(typeid(e)), c.type);
            EXPECT_STREQ(e.name(), c.name);
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.displayText(), c.name);
            EXPECT_STREQ(e.className(), c.type.name());
            std::unique_ptr<Poco::Exception> copy(e.clone());
            EXPECT_EQ(std::type_index(typeid(*copy)), c.type);
            EXPECT_EQ(copy->code(), c.code);
            try
            {
                copy->rethrow();
            }
            catch (const Poco::Exception& again)
            {
                EXPECT_TRUE(c.isA(again));
                EXPECT_EQ(std::type_index(typeid(again)), c.type);
            }
        }
        try
        {
            c.raise("input.PropertyId");
        }
        catch (const Poco::Exception& e)
        {
            EXPECT_EQ(e.message(), "input.PropertyId");
            EXPECT_EQ(e.displayText(), std::string(c.name) + ": input.PropertyId");
        }
    }
}

TEST(ServicesExceptionTest, FamiliesCatchTheirSubclasses)
{
    const std::vector<std::string> noResponse = {"NoResponseFromDeviceException", "NegativeConfirmException",
                                                 "ResponseTimeoutException"};
    std::vector<std::string> caughtAsNoResponse;
    std::vector<std::string> caughtAsNegative;
    for (const auto& c : familyCases())
    {
        try
        {
            c.raise("");
        }
        catch (const NoResponseFromDeviceException& e)
        {
            caughtAsNoResponse.push_back(e.className());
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
    ASSERT_EQ(caughtAsNoResponse.size(), 3u);
    for (std::size_t i = 0; i < noResponse.size(); ++i)
        EXPECT_NE(caughtAsNoResponse[i].find(noResponse[i]), std::string::npos) << caughtAsNoResponse[i];
    // NegativeResponseException and its 17 subclasses.
    EXPECT_EQ(caughtAsNegative.size(), 18u);

    // A copy thrown through a base reference keeps its class.
    const NegativeResponseAccessDeniedException denied("level 3");
    const ServicesException& base = denied;
    std::unique_ptr<Poco::Exception> copy(base.clone());
    EXPECT_STREQ(copy->name(), denied.name());
    EXPECT_EQ(copy->message(), "level 3");
    EXPECT_THROW(copy->rethrow(), NegativeResponseAccessDeniedException);
}

TEST(ServicesErrorCodesTest, NegativeResponseCodes)
{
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
    const struct
    {
        unsigned int returnCode;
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
    EXPECT_EQ(outcomeOf([] { ExceptionBuilder::throwNegativeResponseException(ReturnCode(0x00)); }).type,
              std::type_index(typeid(void)));
    for (const auto& c : cases)
    {
        const Outcome raised = outcomeOf([&] {
            ExceptionBuilder::throwNegativeResponseException(static_cast<ReturnCode>(c.returnCode));
        });
        EXPECT_EQ(raised.type, c.type) << std::hex << c.returnCode;
        EXPECT_EQ(raised.code, c.code) << std::hex << c.returnCode;
    }
    EXPECT_EQ(outcomeOf([] { ExceptionBuilder::throwNegativeResponseException(ReturnCode(0xF4)); }).text,
              "NegativeResponse: Device capabilities");
}

TEST(ExceptionBuilderTest, RestartErrorCodes)
{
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
        if (c.code != 0)
        {
            EXPECT_EQ(raised.text.find(':'), raised.text.rfind(':')) << "no message of its own: " << raised.text;
        }
    }
}
