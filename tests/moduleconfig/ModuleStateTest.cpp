/*
 * Checks the C functions of the module configuration where no module has to answer: the state they
 * keep, their checks of pointers and service port handles, and the parsing of key text. The C
 * functions work on the same object that ModuleConfig::instance() returns, so a test can change a
 * value through one and look at it through the other. That object outlives a test, so what one
 * test leaves in it is what the next one finds. busCalls() feeds the two fixture tests, which run
 * the whole list with a missing, an unknown and an unbound service port and compare the returned
 * code with what the error callback received.
 */
#include "ModuleFixture.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/KeyText.h"

#include <Poco/Exception.h>

#include <array>
#include <functional>

using namespace tarvo::test;
using tarvo::moduleconfig::ModuleConfig;

namespace {

/// Every mc_ function that reaches a module, with buffers of their sizes.
struct BusCall
{
    const char* name;
    std::function<int()> call;
};

// The two tests that use this table expect its calls to fail, which is why reads and writes can
// share one buffer. A call that succeeded in reading would change what a later write in the list
// sends.
std::vector<BusCall> busCalls()
{
    // Static, because the lambdas capture nothing and run after this function has returned;
    // automatic variables would be gone by then.
    static std::array<std::uint8_t, 16> buffer{};
    static bool locked = false;
    static const std::uint32_t key = 1;
    // The two configuration entries pass an mc_t whose pointers are all null. They ask for no item
    // and must still fail for want of a port.
    return {
        {"mc_read_config", [] { mc_t c{}; return mc_read_config(&c); }},
        {"mc_write_config", [] { return mc_write_config(mc_t{}, &key); }},
        {"mc_read_manufacturer_id", [] { return mc_read_manufacturer_id(buffer.data()); }},
        {"mc_write_manufacturer_id", [] { return mc_write_manufacturer_id(buffer.data()); }},
        {"mc_read_manufacturer_data", [] { return mc_read_manufacturer_data(buffer.data()); }},
        {"mc_write_manufacturer_data", [] { return mc_write_manufacturer_data(buffer.data()); }},
        {"mc_read_order_info", [] { return mc_read_order_info(buffer.data()); }},
        {"mc_write_order_info", [] { return mc_write_order_info(buffer.data()); }},
        {"mc_read_hardware_type", [] { return mc_read_hardware_type(buffer.data()); }},
        {"mc_write_hardware_type", [] { return mc_write_hardware_type(buffer.data()); }},
        {"mc_read_serial_number", [] { return mc_read_serial_number(buffer.data()); }},
        {"mc_write_serial_number", [] { return mc_write_serial_number(buffer.data()); }},
        {"mc_write_fdsk", [] { return mc_write_fdsk(buffer.data()); }},
        {"mc_write_auth_key", [] { return mc_write_auth_key(key); }},
        {"mc_read_fdsk_lock", [] { return mc_read_fdsk_lock(&locked); }},
        {"mc_lock_fdsk", [] { return mc_lock_fdsk(buffer.data()); }},
    };
}

} // namespace

TEST(ModuleState, AFreshObjectAddressesNoModuleThroughNoServicePort)
{
    const ModuleConfig fresh;
    EXPECT_EQ(fresh.getIndAddr(), 0xFFFF);
    EXPECT_EQ(fresh.getServicePort(), -1);
    EXPECT_EQ(fresh.getDeviceTypeState(), ModuleConfig::NotYetIdentified);
    EXPECT_FALSE(fresh.areAllDevicesAllowed());
    EXPECT_FALSE(fresh.hasAuthKey());
    EXPECT_FALSE(fresh.hasAuthKeyOemProd());

    // The object of the process: fresh, or as every fixture leaves it.
    std::uint16_t address = 0;
    ASSERT_EQ(mc_get_ind_addr(&address), TARVO_OK);
    EXPECT_EQ(address, 0xFFFF);
    ASSERT_EQ(mc_set_ind_addr(0x1234), TARVO_OK);
    EXPECT_EQ(mc_get_ind_addr(&address), TARVO_OK);
    EXPECT_EQ(address, 0x1234);
    // Puts the initial address back: the object lives as long as the process, and the check for
    // 0xFFFF above would fail on a repeated run.
    mc_set_ind_addr(0xFFFF);
}

TEST(ModuleState, SetArgsDecidesAfreshOnEveryCall)
{
    struct Case
    {
        std::vector<const char*> argv;
        bool all;
    };
    // The first argument is skipped as the program name, so "--all" alone or in front of "x" does
    // not count. After that the match is on the whole word and its case, at any position, and a
    // null entry is stepped over instead of ending the search.
    const std::vector<Case> cases = {
        {{"tool", "--all"}, true},
        {{"tool"}, false},
        {{}, false},
        {{"tool", "--ALL"}, false},
        {{"tool", "--all2"}, false},
        {{"tool", "-all"}, false},
        {{"--all"}, false},
        {{"--all", "x"}, false},
        {{"tool", "x", "--all", "y"}, true},
        {{"tool", nullptr, "--all"}, true},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const char* a : c.argv)
            trace += std::string(a != nullptr ? a : "(null)") + " ";
        SCOPED_TRACE(trace);
        // Each call replaces what the one before decided.
        ModuleConfig::instance().allowAllDevices(!c.all);
        // mc_set_args takes char** like main, hence the cast away from const; the pointers still
        // refer to string literals, which must not be written to. An empty list is passed as a
        // null pointer with count 0.
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(mc_set_args(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data()), TARVO_OK);
        EXPECT_EQ(ModuleConfig::instance().areAllDevicesAllowed(), c.all);
    }
    ErrorCallbackRecorder errors;
    // A null argv is an error when the count promises entries (2) and accepted when it is 0. The
    // last case of the table left the flag true, so the final check shows that it was decided
    // anew.
    EXPECT_EQ(mc_set_args(2, nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: argv");
    EXPECT_EQ(mc_set_args(0, nullptr), TARVO_OK);
    EXPECT_FALSE(ModuleConfig::instance().areAllDevicesAllowed());
}

TEST(ModuleState, PointersTheFunctionsWriteOrReadMustNotBeNull)
{
    ErrorCallbackRecorder errors;
    // The string is the name expected at the end of the error text, not the name of the function.
    // No fixture sets up a service port here, so the null check has to come before the search for
    // one: mc_read_config must not answer with the unknown port instead.
    const std::vector<std::pair<std::string, std::function<int()>>> calls = {
        {"ind_addr", [] { return mc_get_ind_addr(nullptr); }},
        {"key", [] { return mc_set_auth_key_oem_prod(nullptr); }},
        {"config", [] { return mc_read_config(nullptr); }},
        {"locked", [] { return mc_read_fdsk_lock(nullptr); }},
        {"lock", [] { return mc_lock_fdsk(nullptr); }},
    };
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: " + name);
    }
    // One callback for each call: five null pointer codes for five calls, none reported twice.
    EXPECT_EQ(errors.take(), std::vector<int32_t>(calls.size(), TARVO_ERROR_NULL_POINTER));
    EXPECT_FALSE(ModuleConfig::instance().hasAuthKeyOemProd());
}

TEST(ModuleState, KeysAreStoredAndCleared)
{
    ModuleConfig& config = ModuleConfig::instance();
    EXPECT_EQ(mc_set_auth_key(0x01020304), TARVO_OK);
    EXPECT_TRUE(config.hasAuthKey());
    EXPECT_EQ(mc_clear_auth_key(), TARVO_OK);
    EXPECT_FALSE(config.hasAuthKey());

    // 32 digits give the 16 octets of an OEM key. The second store goes over the first without a
    // clear in between, and a single clear then removes the key.
    const auto oem = KeyText::octets("00112233445566778899AABBCCDDEEFF", MC_OEM_KEY_LENGTH);
    EXPECT_EQ(mc_set_auth_key_oem_prod(oem.data()), TARVO_OK);
    EXPECT_TRUE(config.hasAuthKeyOemProd());
    EXPECT_EQ(mc_set_auth_key_oem_prod(oem.data()), TARVO_OK) << "a replacement";
    EXPECT_EQ(mc_clear_auth_key_oem_prod(), TARVO_OK);
    EXPECT_FALSE(config.hasAuthKeyOemProd());
}

TEST(ModuleState, KeyTextIsExactlyItsHexadecimalDigits)
{
    EXPECT_EQ(KeyText::authorisationKey("5EC12E7A"), 0x5EC12E7Au);
    EXPECT_EQ(KeyText::authorisationKey("5ec12e7a"), 0x5EC12E7Au);
    EXPECT_EQ(KeyText::octets("000102030405060708090a0b0c0d0e0F", 16),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The first two and the empty text have the wrong length. The other four are 8 characters
    // long, as a valid key is, so a length check alone would let them through: a space, a G and an
    // 0x prefix have to be refused as non-digits.
    for (const std::string text : {"5EC12E7", "5EC12E7A0", "5EC1 2E7", "5EC12E7G", "0x5EC12E", " 5EC12E7", ""})
    {
        SCOPED_TRACE(text);
        try
        {
            KeyText::authorisationKey(text);
            ADD_FAILURE() << "accepted";
        }
        catch (const Poco::DataFormatException& e)
        {
            EXPECT_EQ(e.message(), "A key of 4 octets is 8 hexadecimal digits") << "the text is not repeated";
        }
    }
    // 16 octets need 32 digits: 31 leaves half an octet and 33 has one digit too many.
    EXPECT_THROW(KeyText::octets(std::string(31, 'A'), 16), Poco::DataFormatException);
    EXPECT_THROW(KeyText::octets(std::string(33, 'A'), 16), Poco::DataFormatException);
}

using ModuleHandles = ModuleFixture;

TEST_F(ModuleHandles, EveryOperationNeedsTheServicePort)
{
    ErrorCallbackRecorder errors;
    // Each call is tried twice, with the port removed and with a handle that belongs to no port;
    // both must give the same code.
    for (const BusCall& call : busCalls())
    {
        SCOPED_TRACE(call.name);
        mc_remove_sp();
        EXPECT_EQ(call.call(), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        mc_set_sp(sp + 1000);
        EXPECT_EQ(call.call(), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    }
    EXPECT_TRUE(module->apduLog().empty()) << "nothing sent";

    // The service port itself stays: the module configuration only forgot it.
    mc_remove_sp();
    EXPECT_EQ(tarvo_sp_set_co(sp, true), TARVO_OK);
    EXPECT_TRUE(tarvo_sp_is_co(sp));

    // A service port without an access port.
    const int32_t unbound = tarvo_sp_create(0);
    mc_set_sp(unbound);
    mc_t none{};
    EXPECT_EQ(mc_read_config(&none), 8194);
    EXPECT_EQ(errorText(8194), "Service port not set");
    tarvo_sp_release(unbound);
}

TEST_F(ModuleHandles, WithoutAnAccessPortEveryOperationFailsWithThatOnce)
{
    // Also where an authorisation comes first: the missing port, not a wrong key.
    const int32_t unbound = tarvo_sp_create(0);
    mc_set_sp(unbound);
    for (const bool withKey : {true, false})
    {
        if (withKey)
            mc_set_auth_key(0x5EC12E7A);
        else
            mc_clear_auth_key();
        for (const BusCall& call : busCalls())
        {
            SCOPED_TRACE(std::string(call.name) + (withKey ? ", key stored" : ", no key"));
            // A new recorder for each call, so the single 8194 expected below cannot hide a second
            // report, such as one from the authorisation and another from the operation after it.
            ErrorCallbackRecorder errors;
            EXPECT_EQ(call.call(), 8194);
            EXPECT_EQ(errors.take(), std::vector<int32_t>{8194});
            EXPECT_EQ(errorText(8194), "Service port not set");
        }
    }
    mc_clear_auth_key();
    tarvo_sp_release(unbound);
}
