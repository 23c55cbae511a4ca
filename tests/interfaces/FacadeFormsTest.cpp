// The access-port facade, the service-port facade and the module configuration used the way a
// caller written against their declared forms uses them: the telegram inspectors as static
// members of VanticAccess, the free telegram guard, the process-wide key counter of the
// access-port registry, the registries' plain references and the module configuration's frame.
#include "ModuleConfig.h"
#include "OperationFrame.h"
#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticServicePort.h"
#include "VanticServicePortHolder.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/OctetStrings.h"
#include "support/Outcome.h"
#include "tarvo_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace facade_forms {

using tarvo::test::Bytes;
using tarvo::test::hex;

/// What the inspectors answer for one telegram.
struct InspectionRow
{
    const char* name;
    Bytes telegram;
    unsigned char messageCode;
    unsigned short source;
    unsigned short destination;
    // For the group services the value bits in the low six are left out: 00 81 gives 0x080. The
    // secure telegram's 03 F1 gives the full 0x3F1.
    unsigned short apci;
    // Follows the address type bit of the second control octet: the rows with E0 have it set,
    // those with 60 do not.
    bool group;
    bool groupRead;
    bool groupWrite;
    bool groupResponse;
    bool dataSecure;
    /// The group value and whether it travels in the APCI octet; code 4118 for a telegram
    /// that carries none.
    int groupDataCode;
    // In the compressed form the value is the low six bits of the APCI octet, so 0x81 gives 01.
    // Otherwise it is the octets after it, such as 0C 1A.
    Bytes groupData;
    bool compressed;
};

/// cEMI telegrams of the host's kinds: message code, no additional information, control
/// fields, source, destination, NPDU length, TPCI/APCI, payload.
const InspectionRow InspectionRows[] = {
    {"GroupValue_Write, compressed", hex("29 00 BC E0 11 05 0A 03 01 00 81"), 0x29, 0x1105, 0x0A03, 0x080, true,
     false, true, false, false, TARVO_OK, hex("01"), true},
    {"GroupValue_Write of two octets", hex("11 00 BC E0 11 05 0A 03 03 00 80 0C 1A"), 0x11, 0x1105, 0x0A03, 0x080,
     true, false, true, false, false, TARVO_OK, hex("0C 1A"), false},
    {"GroupValue_Response of one octet", hex("29 00 BC E0 11 05 0A 03 02 00 40 2A"), 0x29, 0x1105, 0x0A03, 0x040,
     true, false, false, true, false, TARVO_OK, hex("2A"), false},
    {"GroupValue_Read", hex("11 00 BC E0 00 00 0A 03 01 00 00"), 0x11, 0x0000, 0x0A03, 0x000, true, true, false,
     false, false, 4118, {}, false},
    {"KNX Data Security", hex("29 00 B0 60 11 05 11 0A 02 03 F1 10"), 0x29, 0x1105, 0x110A, 0x3F1, false, false,
     false, false, true, 4118, {}, false},
    {"T_Connect", hex("29 00 B0 60 11 05 11 0A 00 80"), 0x29, 0x1105, 0x110A, 0x000, false, false, false, false,
     false, 4118, {}, false},
};

/// The access-port handle of a test, released when the test ends.
class AccessPortHandle
{
public:
    // Takes a new handle from the process-wide registry. The destructor gives it back even when a
    // fatal assertion leaves the test early.
    AccessPortHandle() : _handle(VanticAccessHolder::instance().create()) {}
    ~AccessPortHandle() { VanticAccessHolder::instance().release(_handle); }
    // Not copyable, because two owners would release the same handle twice.
    AccessPortHandle(const AccessPortHandle&) = delete;
    AccessPortHandle& operator=(const AccessPortHandle&) = delete;

    int handle() const { return _handle; }

private:
    int _handle;
};

// Does nothing with a telegram; it is registered solely to have a callback key assigned.
void ignoreTelegram(const unsigned char*, unsigned int, void*) {}

} // namespace facade_forms

using namespace facade_forms;

// Calls each inspector on its class, without an access port or a handle, and compares the answers
// with the row.
TEST(FacadeForms, TheInspectorsAreStaticMembersOfTheFacade)
{
    for (const InspectionRow& row : InspectionRows)
    {
        SCOPED_TRACE(row.name);
        const unsigned char* telegram = row.telegram.data();
        const unsigned int length = static_cast<unsigned int>(row.telegram.size());

        unsigned char messageCode = 0;
        unsigned short source = 0;
        unsigned short destination = 0;
        // Starts at a value no row expects. Two rows expect 0x000, so a start at 0 would hide an
        // output that was not written.
        unsigned short apci = 0xFFFF;
        EXPECT_EQ(VanticAccess::getMessageCode(telegram, length, &messageCode), TARVO_OK);
        EXPECT_EQ(VanticAccess::getSrcAddress(telegram, length, &source), TARVO_OK);
        EXPECT_EQ(VanticAccess::getDestAddress(telegram, length, &destination), TARVO_OK);
        EXPECT_EQ(VanticAccess::getAPCI(telegram, length, &apci), TARVO_OK);
        EXPECT_EQ(messageCode, row.messageCode);
        EXPECT_EQ(source, row.source);
        EXPECT_EQ(destination, row.destination);
        EXPECT_EQ(apci, row.apci);

        const bool group = VanticAccess::isGroup(telegram, length);
        const bool groupRead = VanticAccess::isGroupRead(telegram, length);
        const bool groupWrite = VanticAccess::isGroupWrite(telegram, length);
        const bool groupResponse = VanticAccess::isGroupResponse(telegram, length);
        const bool dataSecure = VanticAccess::isDataSec(telegram, length);
        EXPECT_EQ(group, row.group);
        EXPECT_EQ(groupRead, row.groupRead);
        EXPECT_EQ(groupWrite, row.groupWrite);
        EXPECT_EQ(groupResponse, row.groupResponse);
        EXPECT_EQ(dataSecure, row.dataSecure);

        unsigned char data[8] = {};
        // Goes in as the room in data and comes back as the number of octets written, which is
        // used below to cut the result.
        unsigned int dataLength = sizeof data;
        // Starts as the opposite of the expected answer, so an output left untouched is noticed.
        bool compressed = !row.compressed;
        const int dataCode = VanticAccess::getGroupData(telegram, length, data, &dataLength);
        EXPECT_EQ(dataCode, row.groupDataCode);
        // Has to return the same code as getGroupData: 4118 for a telegram without a group value,
        // success otherwise.
        EXPECT_EQ(VanticAccess::isCompressedGroupData(telegram, length, &compressed), row.groupDataCode);
        // The outputs are compared on success alone; on code 4118 nothing is asked of them.
        if (row.groupDataCode == TARVO_OK)
        {
            EXPECT_EQ(Bytes(data, data + dataLength), row.groupData);
            EXPECT_EQ(compressed, row.compressed);
        }

        // None of these telegrams carries KNX RF additional information.
        unsigned char serialNumber[6] = {};
        EXPECT_EQ(VanticAccess::getSerialNumber(telegram, length, serialNumber), 0x1000);
    }
}

// Covers a null pointer with length 0, a null pointer with a plausible length of 11, and a real
// telegram with length 0. The recorder then shows that a false answer reported no error.
TEST(FacadeForms, ThePredicatesAnswerFalseForNoTelegramAndRecordNothing)
{
    tarvo::test::ErrorCallbackRecorder errors;
    EXPECT_FALSE(VanticAccess::isGroup(nullptr, 0));
    EXPECT_FALSE(VanticAccess::isDataSec(nullptr, 11));
    const Bytes write = hex("29 00 BC E0 11 05 0A 03 01 00 81");
    EXPECT_FALSE(VanticAccess::isGroupWrite(write.data(), 0));
    EXPECT_TRUE(errors.take().empty());
}

// Calls the guard unqualified and compares the type, code and text of what it throws. The empty
// outcome in the last row stands for a call that throws nothing.
TEST(FacadeForms, TheTelegramGuardIsAFreeFunction)
{
    const unsigned char octet = 0x29;
    const struct
    {
        const char* name;
        const unsigned char* telegram;
        unsigned int length;
        tarvo::test::Outcome expected;
    } rows[] = {
        {"null telegram", nullptr, 1, {typeid(tarvo::access::AccessPortException), 0x1000, "Null Telegram Pointer"}},
        {"null telegram of length 0", nullptr, 0,
         {typeid(tarvo::access::AccessPortException), 0x1000, "Null Telegram Pointer"}},
        {"length 0", &octet, 0, {typeid(tarvo::access::AccessPortException), 0x1000, "Invalid Telegram Exception"}},
        {"one octet", &octet, 1, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        tarvo::test::expectOutcome(tarvo::test::outcomeOf([&] { checkTelegramPointer(row.telegram, row.length); }),
                                   row.expected);
    }
}

// Follows one counter through three users. The sums below hold as long as nothing else in the
// process draws a key meanwhile.
TEST(FacadeForms, OneCounterNumbersHandlesAndCallbackKeysInTurn)
{
    const unsigned int first = VanticAccessHolder::getNextCallbackKey();
    const unsigned int second = VanticAccessHolder::getNextCallbackKey();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(second, first + 1);

    // An access-port handle, a telegram-callback key and a service-port handle take the next
    // keys of the same counter.
    const AccessPortHandle accessPort;
    EXPECT_EQ(static_cast<unsigned int>(accessPort.handle()), second + 1);
    VanticAccess& access = VanticAccessHolder::instance().get(accessPort.handle());
    unsigned int callbackKey = 0;
    ASSERT_EQ(access.registerTelegramCallback(&ignoreTelegram, nullptr, 0, &callbackKey), TARVO_OK);
    EXPECT_EQ(callbackKey, second + 2);
    const int servicePort = VanticServicePortHolder::instance().create(0);
    EXPECT_EQ(static_cast<unsigned int>(servicePort), second + 3);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), second + 4);
    EXPECT_EQ(VanticServicePortHolder::instance().erase(servicePort), 1);
    EXPECT_EQ(access.removeTelegramCallback(callbackKey), TARVO_OK);

    // After 2147483647 the counter starts again at 1.
    const unsigned int resume = VanticAccessHolder::getNextCallbackKey();
    // The counter adds one to the last key, so setting 2147483646 makes the next key the largest
    // 32-bit signed value.
    VanticAccessHolder::setLastKey(std::numeric_limits<std::int32_t>::max() - 1);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 2147483647u);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 1u);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 2u);
    // Go on above every key handed out before.
    VanticAccessHolder::setLastKey(static_cast<int>(resume));
}

// Asks the registries twice for one handle and compares addresses, then asks for handles they do
// not hold.
TEST(FacadeForms, TheRegistriesHandOutPlainReferences)
{
    const AccessPortHandle accessPort;
    VanticAccessHolder& accessPorts = VanticAccessHolder::instance();
    VanticAccess& access = accessPorts.get(accessPort.handle());
    EXPECT_EQ(&accessPorts.get(accessPort.handle()), &access);
    std::shared_ptr<tarvo::access::KnxPort> port = access.getAccessPort();
    EXPECT_EQ(port, nullptr) << "no port before the first open";

    VanticServicePortHolder& servicePorts = VanticServicePortHolder::instance();
    const int handle = servicePorts.create(0);
    ASSERT_GT(handle, 0);
    VanticServicePort& servicePort = servicePorts.get(handle);
    EXPECT_EQ(&servicePorts.get(handle), &servicePort);
    // The service port was created with 0 and has no access port bound, so asking for its service
    // port throws.
    const auto unbound = tarvo::test::outcomeOf([&] { servicePort.getServicePort(); });
    EXPECT_EQ(unbound.type, typeid(tarvo::services::ServicePortNotSetException));
    EXPECT_EQ(unbound.code, 8194);
    EXPECT_EQ(servicePorts.erase(handle), 1);

    const struct
    {
        const char* name;
        std::function<void()> call;
        int code;
    } unknown[] = {
        {"a service-port handle", [&] { accessPorts.get(handle); }, TARVO_ERROR_UNKNOWN_ACCESS_PORT},
        {"access port 0", [&] { accessPorts.get(0); }, TARVO_ERROR_UNKNOWN_ACCESS_PORT},
        {"erased service port", [&] { servicePorts.get(handle); }, TARVO_ERROR_UNKNOWN_SERVICE_PORT},
        {"service port -1", [&] { servicePorts.get(-1); }, TARVO_ERROR_UNKNOWN_SERVICE_PORT},
    };
    for (const auto& row : unknown)
    {
        SCOPED_TRACE(row.name);
        const auto outcome = tarvo::test::outcomeOf(row.call);
        // Both registries throw the same exception type with the same text; the code alone tells
        // which kind of handle was unknown.
        EXPECT_EQ(outcome.type, typeid(tarvo::access::AccessPortException));
        EXPECT_EQ(outcome.code, row.code);
        EXPECT_EQ(outcome.text, "tarvoAccess exception");
    }
}

TEST(FacadeForms, TheModuleConfigurationIsAPlainClassThatItsFrameRunsOn)
{
    using tarvo::moduleconfig::ModuleConfig;
    using tarvo::moduleconfig::OperationFrame;
    static_assert(!std::is_polymorphic<ModuleConfig>::value, "the module configuration has no virtual operations");
    // The address of a static member function is a plain function pointer, so this comparison also
    // fails if run becomes an ordinary member.
    static_assert(std::is_same<decltype(&OperationFrame::run),
                               int (*)(ModuleConfig&, OperationFrame::Operation, const OperationFrame::Steps&)>::value,
                  "the frame runs on the module configuration");

    ModuleConfig& config = ModuleConfig::instance();
    // The configuration is shared by the whole process, so its service port is remembered here and
    // put back after the call.
    const int servicePort = config.getServicePort();
    // No service port has the handle -1, so the frame fails at looking it up.
    config.setServicePort(-1);
    bool stepsRan = false;
    const auto outcome = tarvo::test::outcomeOf([&] {
        OperationFrame::run(config, OperationFrame::Operation::ReadFdskLock, [&](VanticServicePort&) {
            stepsRan = true;
            return 0;
        });
    });
    // Reached even though run throws, since outcomeOf catches it. It stands before the
    // expectations so that they judge a restored configuration.
    config.setServicePort(servicePort);
    EXPECT_EQ(outcome.type, typeid(tarvo::access::AccessPortException));
    EXPECT_EQ(outcome.code, TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    // The steps need a service port as their argument, so they must not run when none is found.
    EXPECT_FALSE(stepsRan);
}
