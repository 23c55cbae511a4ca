/*
 * Drives the property and function-property operations of VanticAccess against a simulated bus. A
 * test fills the property table, opens the facade on the simulated port and calls an operation; it
 * then compares the returned code, the out parameters and the octets last sent on the bus.
 * Failures are also looked up by code in the error recorder, whose texts tell apart causes that
 * share a code. The last test repeats the operations over protocols 1 and 2, where they are
 * refused without a frame.
 */
#include "RegisteredFacade.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/SimulatedBus.h"
#include "support/SimulatedBusPort.h"
#include "support/SimulatedEmi1Interface.h"
#include "support/SimulatedEmi2Interface.h"
#include "tarvo_error.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tarvo::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Goes out as two octets, high one first: 0x00, 0x0B in the frames below.
constexpr std::uint16_t kInterfaceObjectType = 0x000B;
constexpr std::uint8_t kPropertyId = 0x35;
constexpr std::uint8_t kFunctionId = 0x3B;

/// A facade with a cEMI interface open behind a simulated bus; the interface's property
/// table answers the local management, unless a test leaves it off the bus.
class LocalManagement : public testing::Test
{
protected:
    // Returns void because ASSERT_EQ needs it; a failure leaves only this helper, not the calling
    // test. The text after << is evaluated on failure alone, so at(0) is not reached after a
    // successful open.
    void open(bool withTable = true)
    {
        if (withTable)
            port->bus.addModel(table);
        ASSERT_EQ(facade->openMock(port), TARVO_OK) << errorText(errors.take().at(0));
    }

    // Members are destroyed in reverse order, so the facade goes first, while port, table and
    // recorder still exist.
    ErrorCallbackRecorder errors;
    std::shared_ptr<SimulatedPropertyTable> table = std::make_shared<SimulatedPropertyTable>();
    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    RegisteredFacade facade;
};

} // namespace

TEST_F(LocalManagement, InstanceAndPropertyIdAreCutToEightBitsOnTheWire)
{
    // Two elements of two octets each: 0x11F0 at index 1 and 0x11F1 at index 2.
    table->set(kInterfaceObjectType, kPropertyId, 2, {0x11, 0xF0, 0x11, 0xF1});
    open();

    std::array<std::uint8_t, 8> data{};
    // Works in both directions: the capacity of the buffer on entry, the number of octets read on
    // return.
    unsigned int length = static_cast<unsigned int>(data.size());
    ASSERT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 0x0101, 0x0135, 2, 1, data.data(), &length), TARVO_OK)
        << errorText(errors.take().at(0));
    // Instance 0x0101 and property 0x0135 are sent as 0x01 and 0x35. The last two octets hold the
    // element count in the upper four bits and the start index in the lower twelve: 2 elements
    // from index 1 give 0x20, 0x01.
    EXPECT_EQ(port->bus.sent().back(), (Bytes{0xFC, 0x00, 0x0B, 0x01, 0x35, 0x20, 0x01}));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{0x11, 0xF0, 0x11, 0xF1}));

    // A value that the call would not produce here, so that the 0 checked below must have been
    // written.
    unsigned char status = 0xEE;
    const Bytes written{0x11, 0xFA};
    ASSERT_EQ(facade->mPropertyValueWrite(kInterfaceObjectType, 0x0101, 0x0135, 1, 2, written.data(), 2, &status),
              TARVO_OK);
    // One element at index 2 gives 0x10, 0x02, followed by the data. In the table only the second
    // element changes, from 0x11F1 to 0x11FA.
    EXPECT_EQ(port->bus.sent().back(), (Bytes{0xF6, 0x00, 0x0B, 0x01, 0x35, 0x10, 0x02, 0x11, 0xFA}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(table->get(kInterfaceObjectType, kPropertyId), (Bytes{0x11, 0xF0, 0x11, 0xFA}));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(LocalManagement, ReadResultsAgainstTheCapacity)
{
    // Property 0x36 is confirmed without data octets, ahead of the table.
    auto scripted = std::make_shared<SimulatedRemoteDevices>();
    // One element from index 1, hence 0x10, 0x01. The script compares whole frames, so reads of
    // property 0x35 are left to the table.
    const Bytes request{0xFC, 0x00, 0x0B, 0x01, 0x36, 0x10, 0x01};
    scripted->script([request](const Bytes& sent) { return sent == request; },
                     {{Bytes{0xFB, 0x00, 0x0B, 0x01, 0x36, 0x10, 0x01}}});
    port->bus.addModel(scripted);
    table->set(kInterfaceObjectType, kPropertyId, 2, {0x11, 0xF0, 0x11, 0xF1});
    open();

    // One octet short: 6, buffer and length as they were.
    std::array<std::uint8_t, 4> data{0xAA, 0xAA, 0xAA, 0xAA};
    // Two elements of two octets need 4. The call must leave this 3 alone, so a caller cannot
    // learn the needed size from it.
    unsigned int length = 3;
    EXPECT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 1, kPropertyId, 2, 1, data.data(), &length),
              TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL),
              "tarvoAccess exception: The specified buffer is too small to hold the data");
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(data, (std::array<std::uint8_t, 4>{0xAA, 0xAA, 0xAA, 0xAA}));

    // A confirmation without data octets: length 0, whatever the capacity.
    for (const unsigned int capacity : {0u, 4u})
    {
        // Set anew in each round because the call overwrites it; starting from 4 shows that the 0
        // is really written.
        length = capacity;
        EXPECT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 1, 0x36, 1, 1, data.data(), &length), TARVO_OK)
            << errorText(errors.take().at(0));
        EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(data, (std::array<std::uint8_t, 4>{0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST_F(LocalManagement, FunctionPropertiesWriteTheReturnCodeBeforeTheSizeCheck)
{
    // The function answers with return code 0x02 and three octets of output.
    table->setFunction(kInterfaceObjectType, kFunctionId, {0x02, {0x01, 0x02, 0x03}, {}});
    open();

    const Bytes input{0x00, 0x07};
    using Operation = int (VanticAccess::*)(unsigned short, unsigned short, unsigned short, const unsigned char*,
                                            unsigned int, unsigned char*, unsigned char*, unsigned int*);
    // Both operations have the same signature, so one pointer-to-member type covers them; their
    // requests differ in the first octet only.
    const struct
    {
        const char* name;
        Operation operation;
        std::uint8_t requestCode;
    } operations[] = {{"command", &VanticAccess::mFunctionPropertyCommand, 0xF8},
                      {"state read", &VanticAccess::mFunctionPropertyStateRead, 0xF9}};
    for (const auto& row : operations)
    {
        SCOPED_TRACE(row.name);
        std::array<std::uint8_t, 3> output{};
        unsigned int length = 3;
        unsigned char returnCode = 0xEE;
        // Instance 0x0201 and property 0x013B are cut to 0x01 and 0x3B here too, as the frame
        // below shows.
        ASSERT_EQ(((*facade).*row.operation)(kInterfaceObjectType, 0x0201, 0x013B, input.data(), 2, &returnCode,
                                             output.data(), &length),
                  TARVO_OK)
            << errorText(errors.take().at(0));
        // Unlike a property read, the request has no count and index octets: the input follows the
        // property id directly.
        EXPECT_EQ(port->bus.sent().back(), (Bytes{row.requestCode, 0x00, 0x0B, 0x01, 0x3B, 0x00, 0x07}));
        EXPECT_EQ(returnCode, 0x02);
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(output, (std::array<std::uint8_t, 3>{0x01, 0x02, 0x03}));

        // Two octets of room for three: 6, but the return code is there.
        output = {0xAA, 0xAA, 0xAA};
        length = 2;
        returnCode = 0xEE;
        // A null input is accepted together with length 0. The return code is set although the
        // call fails, so a caller can tell that the function has run.
        EXPECT_EQ(((*facade).*row.operation)(kInterfaceObjectType, 1, kFunctionId, nullptr, 0, &returnCode,
                                             output.data(), &length),
                  TARVO_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(returnCode, 0x02);
        EXPECT_EQ(length, 2u);
        EXPECT_EQ(output, (std::array<std::uint8_t, 3>{0xAA, 0xAA, 0xAA}));
    }
    // Four inputs for four calls: those that ended with a buffer too small had reached the device
    // as well, since the size is checked only against its answer. Repeating such a call runs the
    // function again.
    EXPECT_EQ(table->functionInputs(kInterfaceObjectType, kFunctionId), (std::vector<Bytes>{input, {}, input, {}}));
}

TEST_F(LocalManagement, AWriteWithoutConfirmationTimesOutAndLeavesTheStatus)
{
    // Without the table nothing on the bus confirms the write.
    open(false);
    unsigned char status = 0xEE;
    const Bytes data{0x01};
    EXPECT_EQ(facade->mPropertyValueWrite(kInterfaceObjectType, 1, kPropertyId, 1, 1, data.data(), 1, &status), 4119);
    EXPECT_EQ(errorText(4119), "Telegram timeout: M_PropWrite.Con");
    // The status comes from the confirmation, so a timeout leaves the caller's value in place.
    EXPECT_EQ(status, 0xEE);
}

TEST_F(LocalManagement, AStartIndexBeyondTwelveBitsOrTooManyElementsIsRefusedBeforeSending)
{
    table->set(kInterfaceObjectType, kPropertyId, 1, {0x01});
    open();
    // Taken after open(), so that frames sent while opening do not count.
    const std::size_t sentBefore = port->bus.sent().size();
    std::array<std::uint8_t, 4> data{};
    unsigned int length = 4;
    unsigned char status = 0xEE;

    // 4096 is 0x1000 and needs a thirteenth bit; cut to twelve it would turn into index 0.
    EXPECT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 1, kPropertyId, 1, 4096, data.data(), &length),
              TARVO_ERROR_LIBRARY);
    EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY),
              "Invalid argument: Start index 4096 does not fit a property telegram (at most 4095)");
    EXPECT_EQ(facade->mPropertyValueWrite(kInterfaceObjectType, 1, kPropertyId, 1, 4096, data.data(), 1, &status),
              TARVO_ERROR_LIBRARY);
    // The count has four bits, so 15 is the largest and 16 would spill out of the field.
    EXPECT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 1, kPropertyId, 16, 1, data.data(), &length),
              TARVO_ERROR_LIBRARY);
    EXPECT_EQ(port->bus.sent().size(), sentBefore);
    EXPECT_EQ(status, 0xEE);
    EXPECT_EQ(length, 4u);

    // 4095 is the last index that fits, and goes out as it is.
    EXPECT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 1, kPropertyId, 1, 4095, data.data(), &length), 4118);
    EXPECT_EQ(port->bus.sent().back(), (Bytes{0xFC, 0x00, 0x0B, 0x01, 0x35, 0x1F, 0xFF}));
}

TEST_F(LocalManagement, NullPointersAndAMissingPortAreRefused)
{
    std::array<std::uint8_t, 4> data{};
    unsigned int length = 4;
    unsigned char code = 0;
    // Called before open() with valid pointers, so the closed port is the only reason to refuse.
    EXPECT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 1, kPropertyId, 1, 1, data.data(), &length), 0x1002);
    EXPECT_EQ(errorText(0x1002), "The port is not open: Access Port is not open");

    // From here on the port is open, and the refusals below come from the null pointers alone.
    open();
    const std::size_t sentBefore = port->bus.sent().size();
    EXPECT_EQ(facade->mPropertyValueRead(kInterfaceObjectType, 1, kPropertyId, 1, 1, data.data(), nullptr),
              TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: data_length");
    EXPECT_EQ(facade->mPropertyValueWrite(kInterfaceObjectType, 1, kPropertyId, 1, 1, nullptr, 1, &code),
              TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: data");
    // The null input with length 0 is allowed; what is refused here is the null return code, and
    // in the next call the null output length.
    EXPECT_EQ(facade->mFunctionPropertyCommand(kInterfaceObjectType, 1, kFunctionId, nullptr, 0, nullptr, data.data(),
                                               &length),
              TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(facade->mFunctionPropertyStateRead(kInterfaceObjectType, 1, kFunctionId, nullptr, 0, &code, data.data(),
                                                 nullptr),
              TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(port->bus.sent().size(), sentBefore) << "nothing is sent for them";
}

namespace {

/// Every local-management operation on the facade, by name, with valid pointers.
std::vector<std::pair<const char*, std::function<int(VanticAccess&)>>> everyOperation()
{
    // Static because the lambdas capture nothing and run after this function has returned. The
    // operations share these, so they must not run at the same time.
    static std::array<std::uint8_t, 16> buffer{};
    static unsigned int length = 0;
    static unsigned char octet = 0;
    return {{"read",
             [](VanticAccess& f) {
                 // Restored to the buffer's 16 octets before each call, since an earlier operation
                 // may have changed it.
                 length = 16;
                 return f.mPropertyValueRead(kInterfaceObjectType, 1, kPropertyId, 1, 1, buffer.data(), &length);
             }},
            {"write", [](VanticAccess& f) {
                 return f.mPropertyValueWrite(kInterfaceObjectType, 1, kPropertyId, 1, 1, buffer.data(), 1, &octet);
             }},
            {"command",
             [](VanticAccess& f) {
                 length = 16;
                 return f.mFunctionPropertyCommand(kInterfaceObjectType, 1, kFunctionId, nullptr, 0, &octet,
                                                   buffer.data(), &length);
             }},
            {"state read", [](VanticAccess& f) {
                 length = 16;
                 return f.mFunctionPropertyStateRead(kInterfaceObjectType, 1, kFunctionId, nullptr, 0, &octet,
                                                     buffer.data(), &length);
             }}};
}

} // namespace

TEST(LocalManagementOverEmi, EveryOperationIsUnsupported)
{
    ErrorCallbackRecorder errors;
    for (const unsigned int protocol : {1u, 2u})
    {
        SCOPED_TRACE(protocol);
        // The real management of the protocol behind an interface of its own, and the stand-in
        // of the simulated port, which is of the cEMI class for every protocol: the protocol
        // alone decides.
        auto real = std::make_shared<SimulatedBusPort>(SimulatedBusPort::EmiInterface{protocol});
        // The real port gets the simulated interface that matches its protocol, so that opening it
        // succeeds.
        if (protocol == 1)
        {
            auto memory = std::make_shared<SimulatedEmi1Interface>();
            memory->set(0x004E, {0x03, 0x10}); // mask version
            real->bus.addModel(memory);
        }
        else
        {
            real->bus.addModel(std::make_shared<SimulatedEmi2Interface>());
        }
        auto standIn = std::make_shared<SimulatedBusPort>();
        // Both are set so that opening settles on the wanted protocol, which the getProtocol()
        // check confirms before any operation runs.
        standIn->supportedProtocols = protocol;
        standIn->readProtocol = protocol;
        // The mask version the open asks an EMI1 interface for (a TP1 system 1 device).
        auto table = std::make_shared<SimulatedPropertyTable>();
        table->set(0x0000, 83, 2, {0x00, 0x12});
        standIn->bus.addModel(table);
        for (const auto& port : {real, standIn})
        {
            const RegisteredFacade facade;
            ASSERT_EQ(facade->openMock(port), TARVO_OK) << errorText(errors.take().at(0));
            ASSERT_EQ(port->getProtocol(), protocol);
            // Opening may send frames of its own, so the count starts after it.
            const std::size_t sent = port->bus.sent().size();
            for (const auto& [name, operation] : everyOperation())
            {
                SCOPED_TRACE(name);
                // The pointers are all valid: an unsupported operation shares its code with a null
                // pointer, and only the text tells the two apart.
                EXPECT_EQ(operation(*facade), TARVO_ERROR_NULL_POINTER);
                EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Unsupported");
            }
            EXPECT_EQ(port->bus.sent().size(), sent) << "nothing is asked of the interface";
        }
    }
}
