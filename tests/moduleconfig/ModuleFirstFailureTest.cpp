#include "ModuleFixture.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/Eventually.h"
#include "support/KeyText.h"
#include "support/SimulatedOemModule.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

using namespace tarvo::test;
using tarvo::moduleconfig::ModuleIdentity;

namespace {

const std::uint32_t kStoredAuthKey = KeyText::authorisationKey("5EC12E7A");
const std::uint32_t kWrittenAuthKey = KeyText::authorisationKey("7B3D9A61");
const Bytes kWrittenFdsk = KeyText::octets("C35A9E1147D2B60F8813E4A97C2D5B31", MC_FDSK_LENGTH);
const Bytes kLockOctets = KeyText::octets("9D04E7B2A51C3F6880D9E2174BA6C53E", MC_FDSK_LOCK_LENGTH);
const Bytes kWrittenOemKey = KeyText::octets("9C27E4510BD863AF3672C18E05BB49F2", MC_OEM_KEY_LENGTH);

/// What the call of mc_is_oem_prod_supported gives when it answers false.
constexpr int kAnsweredFalse = -1;

/// One mc_ function that reaches the module, called as a host calls it; on a module of the
/// OEM-capable model with the OEM production path where `oem` says so. The question answers
/// false for a failure.
struct ModuleOperation
{
    const char* name;
    std::function<int()> call;
    bool oem = false;
    bool question = false;
};

/// Buffers of every item.
struct WrittenItems
{
    std::array<std::uint8_t, MC_MANUFACTURER_ID_LENGTH> manufacturerId{0x00, 0xC6};
    std::array<std::uint8_t, MC_MANUFACTURER_DATA_LENGTH> manufacturerData{0x01, 0x02, 0x03, 0x04};
    std::array<std::uint8_t, MC_ORDER_INFO_LENGTH> orderInfo{'Q', '3', '-', 'I', 'P', '-', '2', '0', '2', '6'};
    std::array<std::uint8_t, MC_HARDWARE_TYPE_LENGTH> hardwareType{0x00, 0x00, 0x03, 0x02, 0x00, 0x01};
    std::array<std::uint8_t, MC_SERIAL_NUMBER_LENGTH> serialNumber{0x00, 0xC6, 0x10, 0x20, 0x30, 0x40};
    Bytes fdsk = kWrittenFdsk;

    mc_t record()
    {
        return mc_t{manufacturerId.data(), manufacturerData.data(), orderInfo.data(),
                    hardwareType.data(),   serialNumber.data(),     fdsk.data()};
    }
};

int readEveryItem()
{
    WrittenItems items;
    mc_t record = items.record();
    return mc_read_config(&record);
}

std::vector<ModuleOperation> moduleOperations()
{
    return {
        {"mc_read_config", readEveryItem},
        {"mc_write_config", [] { return mc_write_config(WrittenItems().record(), &kWrittenAuthKey); }},
        {"mc_write_serial_number", [] { return mc_write_serial_number(WrittenItems().serialNumber.data()); }},
        {"mc_write_fdsk", [] { return mc_write_fdsk(kWrittenFdsk.data()); }},
        {"mc_write_auth_key", [] { return mc_write_auth_key(kWrittenAuthKey); }},
        {"mc_read_fdsk_lock",
         [] {
             bool locked = false;
             return mc_read_fdsk_lock(&locked);
         }},
        {"mc_lock_fdsk", [] { return mc_lock_fdsk(kLockOctets.data()); }},
        {"mc_is_oem_prod_supported", [] { return mc_is_oem_prod_supported() ? TARVO_OK : kAnsweredFalse; }, true,
         true},
        {"mc_read_config on the OEM path", readEveryItem, true},
        {"mc_write_config_oem_prod",
         [] { return mc_write_config_oem_prod(WrittenItems().record(), kWrittenOemKey.data()); }, true},
        {"mc_write_auth_key_oem_prod", [] { return mc_write_auth_key_oem_prod(kWrittenOemKey.data()); }, true},
    };
}

/// Where a module leaves one of its requests unanswered: it takes the request (acknowledges,
/// logs and carries it out) and never sends the answer, so that the operation waits for it.
struct AnswerHold
{
    /// The n-th request from now on, counted from 1.
    void holdFromNow(unsigned int n) { at = seen + n; }

    std::atomic<unsigned int> at{0};
    std::atomic<unsigned int> seen{0};
};

template <class Module>
class AnswerHoldingModule : public Module, public AnswerHold
{
public:
    using Module::Module;

protected:
    SimulatedApplicationDevice::Bytes answerRequest(const SimulatedApplicationDevice::Request& request,
                                                    SimulatedApplicationDevice::Fault& fault) override
    {
        SimulatedApplicationDevice::Bytes answer = Module::answerRequest(request, fault);
        if (++seen == at)
            answer.clear();
        return answer;
    }
};

/// Every module at an address of its own, each with the authorisation key at level 1 and the
/// key stored; an address that no module holds is not confirmed on the bus.
class ModuleFirstFailure : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        confirmations->negativeToFreeAddresses = true;
        mc_set_auth_key_oem_prod(SimulatedOemModule::DefaultOemKey.data());
    }
    void TearDown() override
    {
        mc_clear_auth_key_oem_prod();
        ModuleFixture::TearDown();
    }

    /// A new module for the operation at the next address, addressed; one that can hold an
    /// answer (AnswerHold) where `holding` says so.
    std::shared_ptr<SimulatedModule> freshModule(const ModuleOperation& operation, bool holding = false)
    {
        const std::uint16_t address = nextAddress++;
        std::shared_ptr<SimulatedModule> added;
        if (operation.oem)
            added = holding ? std::make_shared<AnswerHoldingModule<SimulatedOemModule>>(address)
                            : std::make_shared<SimulatedOemModule>(address);
        else
            added = holding ? std::make_shared<AnswerHoldingModule<SimulatedModule>>(address)
                            : std::make_shared<SimulatedModule>(address);
        added->setKey(1, kStoredAuthKey);
        port->bus.addModel(added);
        confirmations->addDevice(added);
        mc_set_ind_addr(address);
        mc_set_auth_key(kStoredAuthKey);
        // The OEM path is chosen from the version the operation reads, or from the one read
        // for this module before it.
        if (operation.oem)
        {
            EXPECT_TRUE(mc_is_oem_prod_supported());
            added->withModule([](SimulatedModule::Module& m) { m.log.clear(); });
        }
        return added;
    }

    /// Calls the operation: it must fail with one code, returned (the question answers false)
    /// and recorded exactly once; that code.
    static int callFailingOnce(const ModuleOperation& operation, ErrorCallbackRecorder& errors)
    {
        const int returned = operation.call();
        const std::vector<int32_t> recorded = errors.take();
        EXPECT_EQ(recorded.size(), 1u) << "recorded once";
        if (recorded.empty())
            return TARVO_OK;
        EXPECT_EQ(returned, operation.question ? kAnsweredFalse : recorded.front()) << "returned as recorded";
        return recorded.front();
    }

    std::uint16_t nextAddress = 0x1200;
};

} // namespace

TEST_F(ModuleFirstFailure, ALinkDroppedAtAnyRequestEndsTheOperationWithTheDrop)
{
    // The module ends the transport connection in place of acknowledging its n-th request:
    // whichever request that is, identification included, the operation ends with that
    // failure, recorded once, and sends nothing after it.
    constexpr int kDropped = 8208;
    for (const ModuleOperation& operation : moduleOperations())
    {
        SCOPED_TRACE(operation.name);
        const auto healthy = freshModule(operation);
        ASSERT_EQ(operation.call(), TARVO_OK);
        const std::vector<std::string> all = labels(healthy->apduLog());
        ASSERT_FALSE(all.empty());
        for (unsigned int n = 1; n <= all.size(); ++n)
        {
            SCOPED_TRACE("dropped at request " + std::to_string(n) + " (" + all[n - 1] + ")");
            const auto dropping = freshModule(operation);
            // Counted from the telegrams the module has seen so far (the OEM path's question).
            dropping->disconnectAt = dropping->dataTelegrams() + n;
            ErrorCallbackRecorder errors;
            EXPECT_EQ(callFailingOnce(operation, errors), kDropped);
            EXPECT_EQ(errorText(kDropped).rfind("Connection Disconnected", 0), 0u) << errorText(kDropped);
            EXPECT_EQ(labels(dropping->apduLog()), std::vector<std::string>(all.begin(), all.begin() + (n - 1)))
                << "nothing after the drop";
        }
    }
}

TEST_F(ModuleFirstFailure, AnAbsentModuleIsReportedAsAbsentOnce)
{
    // No module holds the address, so the transport connection is never confirmed; with the
    // authorisation key stored and without it. Depending on what the kernel sees first, that is
    // a connection it could not open or one that ended: the texts begin with their names.
    const std::map<int, std::string> unconfirmed = {
        {TARVO_ERROR_LIBRARY, "Could not open transport layer connection.\nNo confirm from device."},
        {8208, "Connection Disconnected"}};
    for (const bool withKey : {true, false})
    {
        for (const ModuleOperation& operation : moduleOperations())
        {
            SCOPED_TRACE(std::string(operation.name) + (withKey ? ", key stored" : ", no key"));
            mc_set_ind_addr(0x1177);
            if (withKey)
                mc_set_auth_key(kStoredAuthKey);
            else
                mc_clear_auth_key();
            ErrorCallbackRecorder errors;
            const int code = callFailingOnce(operation, errors);
            ASSERT_EQ(unconfirmed.count(code), 1u) << code;
            EXPECT_EQ(errorText(code).rfind(unconfirmed.at(code), 0), 0u) << errorText(code);
        }
    }
}

TEST_F(ModuleFirstFailure, AReleaseAtAnyRequestCancelsTheOperationAndOutlivesIt)
{
    // The host releases the service port while the operation waits for the answer to its n-th
    // request, which the module took and left unanswered: whichever request that is, those of
    // the identification included, the release cancels the operation, which ends with 8195,
    // recorded once, and sends nothing more; the release returns once the operation has ended,
    // and only then takes the kernel away under it. Each case has a service port of its own.
    constexpr int kCancelled = 8195;
    constexpr int kPending = -100;
    // The fixture's for the runs that show the requests; far beyond the release for the
    // cases, so that the operation's own waits never end it.
    constexpr unsigned int kFixtureResponseTimeout = 300;
    constexpr unsigned int kResponseTimeout = 10000;
    // The fixture's service port (released or not) replaced by a new one on the access port.
    const auto renewServicePort = [this](unsigned int responseTimeout) {
        tarvo_sp_release(sp);
        sp = tarvo_sp_create(ap);
        ASSERT_GT(sp, 0);
        ASSERT_EQ(tarvo_sp_set_response_timeout(sp, responseTimeout), TARVO_OK);
        mc_set_sp(sp);
    };
    for (const ModuleOperation& operation : moduleOperations())
    {
        SCOPED_TRACE(operation.name);
        renewServicePort(kFixtureResponseTimeout);
        const auto healthy = freshModule(operation);
        ASSERT_EQ(operation.call(), TARVO_OK);
        const std::vector<std::string> all = labels(healthy->apduLog());
        ASSERT_FALSE(all.empty());
        for (unsigned int n = 1; n <= all.size(); ++n)
        {
            SCOPED_TRACE("held at request " + std::to_string(n) + " (" + all[n - 1] + ")");
            renewServicePort(kResponseTimeout);
            const auto holding = freshModule(operation, true);
            dynamic_cast<AnswerHold&>(*holding).holdFromNow(n);
            ErrorCallbackRecorder errors;
            std::atomic<int> returned{kPending};
            std::thread caller([&] { returned = operation.call(); });
            EXPECT_TRUE(eventually([&] { return holding->apduLog().size() >= n; }, 5000))
                << "the operation never sent its request";
            // The request is taken and its answer held: the operation waits for it.
            EXPECT_EQ(returned.load(), kPending);
            EXPECT_EQ(tarvo_sp_release(sp), 1);
            caller.join();
            EXPECT_EQ(returned.load(), operation.question ? kAnsweredFalse : kCancelled);
            EXPECT_EQ(errors.take(), std::vector<int32_t>{kCancelled}) << "recorded once";
            EXPECT_EQ(errorText(kCancelled), "Operation canceled");
            EXPECT_EQ(labels(holding->apduLog()), std::vector<std::string>(all.begin(), all.begin() + n))
                << "nothing after the held request";
        }
    }
}

TEST_F(ModuleFirstFailure, AnErrorCallbackMayReleaseTheServicePortOfTheOperationThatFailed)
{
    // The error callback runs on the thread of the call, before it returns, and may call any
    // function: here it releases the service port at the first failure, which a step of the
    // operation records while the operation still holds the service port. The release does not
    // wait for the operation of its own thread (which cannot end meanwhile), the operation ends
    // with that failure, and the service port is gone.
    using Feature = SimulatedModule::Feature;
    const struct
    {
        const char* name;
        Feature refused;
        std::function<int()> call;
    } cases[] = {
        {"mc_read_serial_number", Feature::ItemRead,
         [] {
             std::array<std::uint8_t, MC_SERIAL_NUMBER_LENGTH> serial{};
             return mc_read_serial_number(serial.data());
         }},
        {"mc_write_serial_number", Feature::ItemWrite,
         [] { return mc_write_serial_number(WrittenItems().serialNumber.data()); }},
    };
    struct Releasing
    {
        int32_t sp = 0;
        std::atomic<int> failures{0};
        std::atomic<int32_t> firstCode{0};
        std::atomic<int32_t> released{-1};
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tarvo_sp_release(sp);
        sp = tarvo_sp_create(ap);
        ASSERT_GT(sp, 0);
        mc_set_sp(sp);
        const auto refusing = freshModule(ModuleOperation{c.name, c.call});
        refusing->setSwitch(c.refused, SimulatedModule::Switch::refused());
        // Shared with the call's thread, which a hang leaves behind.
        const auto releasing = std::make_shared<Releasing>();
        releasing->sp = sp;
        tarvo_register_error_callback(
            [](int32_t code, void* state) {
                auto& r = *static_cast<Releasing*>(state);
                if (r.failures++ == 0)
                {
                    r.firstCode = code;
                    r.released = tarvo_sp_release(r.sp);
                }
            },
            releasing.get());
        const auto returned = std::make_shared<std::atomic<int>>(TARVO_OK);
        const bool ended = returnsWithin([call = c.call, returned, releasing] { *returned = call(); }, 5000);
        tarvo_register_error_callback(nullptr, nullptr);
        ASSERT_TRUE(ended) << "the release in the error callback waits for the call it is made in";
        EXPECT_EQ(releasing->released.load(), 1);
        EXPECT_NE(releasing->firstCode.load(), TARVO_OK);
        EXPECT_EQ(returned->load(), releasing->firstCode.load());
        EXPECT_EQ(releasing->failures.load(), 1) << "nothing more failed";
        EXPECT_EQ(tarvo_sp_release(sp), 0) << "released by the callback";
    }
}
