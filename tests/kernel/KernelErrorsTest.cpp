/*
 * Checks the kernel's error reporting: the text for each code, the exception raised from a code
 * and a layer name, and the names, default codes and inheritance of the exception classes. Callers
 * tell failures apart by code, name or base class, so a change to any of these can alter how an
 * error is handled or shown.
 */
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tarvo::kernel;

TEST(KernelErrorCodesTest, TextsOfTheCodes)
{
    const struct
    {
        unsigned int code;
        const char* text;
    } cases[] = {
        {0x3000, "Protocol Error"},
        {0x3003, "Ignored"},
        {0x3004, "Disconnected"},
        {0x3007, "No Layers Defined"},
        {0x300A, "Could not open transport layer connection"},
        {0x300B, "No confirm from device (T-Ack missing)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KernelErrorCodes::getErrorMessage(c.code), c.text) << std::hex << c.code;
    // A code without an entry gives the general text, unless the caller supplies one to use
    // instead.
    EXPECT_EQ(KernelErrorCodes::getErrorMessage(0x3100), "Unknown Kernel Error");
    EXPECT_EQ(KernelErrorCodes::getErrorMessage(0x3100, "own text"), "own text");
    // A known code always shows its own text.
    EXPECT_EQ(KernelErrorCodes::getErrorMessage(0x3004, "own text"), "Disconnected");
}

TEST(KernelErrorCodesTest, RaiseErrorNamesTheLayerAndKeepsTheCode)
{
    try
    {
        KernelErrorCodes::raiseError(0x3004, "", "Transport Layer");
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.message(), "Layer: Transport Layer Error: Disconnected");
        EXPECT_EQ(e.code(), 0x3004);
        // The handler would also accept a derived class, so this comparison pins the exact type:
        // raiseError throws a plain Poco::Exception, and a handler for a kernel exception class
        // would not catch it.
        EXPECT_EQ(std::string(e.className()), std::string(typeid(Poco::Exception).name()));
    }
    try
    {
        KernelErrorCodes::raiseError(0x3100, "odd thing", "Link Layer");
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        // Code 0x3100 has no text of its own, so the caller's text appears after the layer name.
        EXPECT_EQ(e.message(), "Layer: Link Layer Error: odd thing");
        EXPECT_EQ(e.code(), 0x3100);
    }
}

TEST(KernelExceptionTest, NamesCodesAndHierarchy)
{
    EXPECT_STREQ(KernelException().name(), "tarvoKernel exception");
    EXPECT_EQ(KernelException().code(), 0x3000);
    EXPECT_STREQ(NegativeConfirmException().name(), "No response from device (received negative L_Data.con)");
    EXPECT_STREQ(ConnectionFailedNoResponseException().name(),
                 "Could not open transport layer connection.\nNo confirm from device.");
    EXPECT_EQ(ConnectionFailedRejectedException().code(), 0x300A);
    EXPECT_EQ(ConfirmTimeoutException().code(), 0x300B);
    EXPECT_EQ(NoLayersDefinedException().code(), 0x3007);

    const ConnectionFailedRejectedException rejected;
    // Code that catches the base class relies on this relation to handle every kind of failed
    // connection it covers.
    EXPECT_NE(dynamic_cast<const ConnectionFailedException*>(&rejected), nullptr);
    const NegativeConfirmException negative;
    EXPECT_NE(dynamic_cast<const NoResponseFromDeviceException*>(&negative), nullptr);

    // clone and rethrow keep the dynamic type.
    std::unique_ptr<Poco::Exception> copy(DisconnectedException("gone", 0x3004).clone());
    // The original temporary is already gone, and the copy is held through the base class. Without
    // their own clone and rethrow, derived classes would be cut down to a base type here.
    EXPECT_THROW(copy->rethrow(), DisconnectedException);
    // Poco joins the class name and the message with a colon.
    EXPECT_EQ(copy->displayText(), "Connection Disconnected: gone");
}
