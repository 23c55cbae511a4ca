/*
 * Checks how a KNX device is recognised as one of the supported modules, and what is kept when it
 * is not. Simulated modules answer normally or have single answers refused, shortened or altered;
 * the tests then compare the result code, the stored state and type, and the log of requests the
 * module received. That log shows the path taken: descriptor, first element of the identification
 * property, then its second element or, as a fallback, the signature in memory. The last test
 * makes the send itself fail instead of changing the module's answers.
 */
#include "ModuleFixture.h"

#include "procedures/ReadDeviceId.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/ServiceBench.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

using namespace tarvo::test;
using tarvo::moduleconfig::ModuleConfig;
using tarvo::moduleconfig::ModuleIdentity;
using Feature = SimulatedModule::Feature;
using Switch = SimulatedModule::Switch;

namespace {

using ModuleIdentification = ModuleFixture;

// Expected word for word in each table row that ends with TARVO_ERROR_LIBRARY, whether the
// property value, the signature or the type was the reason.
constexpr const char* kNotAModule = "Exception: \nDevice is not a KNX VEXO Module Q-1, Q-2 or Q-3";

struct Case
{
    const char* name;
    // Null leaves the module as addModule built it.
    std::function<void(SimulatedModule&)> script;
    int code;
    // Zero turns off the checks of state, type and extension; the rows that already fail at the
    // descriptor use it.
    std::int32_t state;
    std::uint16_t type;
    std::uint8_t extension;
    /// What the module received.
    std::vector<std::string> requests;
    bool allowAll = false;
    // Given to addModule, so it may differ from the expected extension: with a second element of 4
    // octets, 5 is set up and 0 must come out.
    std::uint8_t moduleExtension = 0;
};

Switch octets(std::size_t n)
{
    return Switch{Switch::Kind::Length, n};
}

const std::vector<std::string> kByProperty = {"descriptor", "read 240/1", "read 240/2"};
// A refused first element leads straight to the memory read, so the second element is missing
// here. If only the second element is refused, the log holds both property reads and then the
// memory read.
const std::vector<std::string> kBySignature = {"descriptor", "read 240/1", "memory"};

/// The reads of the identification after the descriptor.
enum class Read
{
    FirstElement,
    SecondElement,
    Signature
};

/// Which of them a telegram sent to the kernel is, if any.
std::optional<Read> readOf(const Bytes& cemi)
{
    // The first test keeps apduOffset from being called for a frame of fewer than two octets; the
    // second makes sure that both octets holding the APCI exist.
    if (cemi.size() < 2 || cemi.size() < apduOffset(cemi) + 2)
        return std::nullopt;
    const std::size_t tpdu = apduOffset(cemi);
    // The APCI is ten bits wide: the low two bits of the first octet and all of the second. Octets
    // 0x03 and 0xD5 give 0x3D5.
    const unsigned int apci = ((cemi[tpdu] & 0x03u) << 8) | cemi[tpdu + 1];
    // A memory read carries its octet count in the low bits of the APCI, so the low six are masked
    // off before comparing: 0x206 becomes 0x200.
    if ((apci & ~0x3Fu) == SimulatedApplicationDevice::MemoryRead)
        return Read::Signature;
    // The size is tested before cemi[tpdu + 3] is read. Six octets from the offset on are needed,
    // because the start index sits in octets 4 and 5.
    if (apci != SimulatedApplicationDevice::PropertyValueRead || cemi.size() < tpdu + 6 ||
        cemi[tpdu + 3] != ModuleIdentity::IdentificationProperty)
        return std::nullopt;
    // The upper four bits of octet 4 are the element count and do not belong to the twelve-bit
    // start index: 0x10 0x01 gives start 1.
    const unsigned int start = ((cemi[tpdu + 4] & 0x0Fu) << 8) | cemi[tpdu + 5];
    return start == 1 ? Read::FirstElement : Read::SecondElement;
}

} // namespace

TEST_F(ModuleIdentification, ThePropertyTheSignatureAndValidation)
{
    constexpr std::uint16_t Q1 = ModuleIdentity::ModuleQ1;
    constexpr std::uint16_t Q3 = ModuleIdentity::ModuleQ3;
    const std::vector<Case> cases = {
        {"the identification value", nullptr, 0, 1, Q3, 5, kByProperty, false, 5},
        {"another 10-octet value: no memory read",
         [](SimulatedModule& m) {
             // One flipped bit keeps the length at ten octets. A value that is answered but wrong
             // ends the identification, while a refused one falls back to the signature.
             m.withModule([](SimulatedModule::Module& module) { module.identification.back() ^= 0x01; });
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, {"descriptor", "read 240/1"}},
        {"a value of 9 octets", [](SimulatedModule& m) { m.setSwitch(Feature::Identification, octets(9)); },
         TARVO_ERROR_LIBRARY, 3, 0, 0, {"descriptor", "read 240/1"}},
        {"property refused, signature right",
         [](SimulatedModule& m) { m.setSwitch(Feature::Identification, Switch::refused()); }, 0, 1, Q1, 0,
         kBySignature},
        {"second element refused, signature right",
         [](SimulatedModule& m) { m.setSwitch(Feature::TypeElement, Switch::refused()); }, 0, 1, Q1, 0,
         {"descriptor", "read 240/1", "read 240/2", "memory"}},
        {"signature of 5 octets",
         [](SimulatedModule& m) {
             // The property has to be refused first, otherwise the identification would finish
             // without reading the signature at all.
             m.setSwitch(Feature::Identification, Switch::refused());
             m.setSwitch(Feature::Signature, octets(5));
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, kBySignature},
        {"signature with its last octet wrong",
         [](SimulatedModule& m) {
             m.setSwitch(Feature::Identification, Switch::refused());
             m.memory.set(ModuleIdentity::SignatureAddress + 5, {0x00});
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, kBySignature},
        {"signature refused", [](SimulatedModule& m) {
             m.setSwitch(Feature::Identification, Switch::refused());
             m.setSwitch(Feature::Signature, Switch::refused());
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, kBySignature},
        {"second element of 4 octets: no extension",
         [](SimulatedModule& m) { m.setSwitch(Feature::TypeElement, octets(4)); }, 0, 1, Q3, 0, kByProperty, false, 5},
        {"second element of 2 octets: no type",
         [](SimulatedModule& m) { m.setSwitch(Feature::TypeElement, octets(2)); }, TARVO_ERROR_LIBRARY, 1, 0, 0,
         kByProperty},
        {"another device type",
         [](SimulatedModule& m) {
             // Only octet 3 changes, and the expected type becomes 0x0A7F: that octet is the low
             // half of the type. The type is stored even though the call fails.
             m.withModule([](SimulatedModule::Module& module) { module.typeElement[3] = 0x7F; });
         },
         TARVO_ERROR_LIBRARY, 1, 0x0A7F, 0, kByProperty},
        {"protected mask version",
         [](SimulatedModule& m) {
             m.withState([](SimulatedModule::State& s) { s.descriptors[0] = {0xFF, 0xFF}; });
         },
         8224, 0, 0, 0, {"descriptor"}},
        {"no descriptor", [](SimulatedModule& m) { m.setSwitch(Feature::Descriptor, Switch::refused()); }, 8206, 0, 0,
         0, {"descriptor"}},
        {"--all: unidentified accepted",
         [](SimulatedModule& m) {
             m.setSwitch(Feature::Identification, Switch::refused());
             m.setSwitch(Feature::Signature, Switch::refused());
         },
         0, 2, 0, 0, kBySignature, true},
        {"--all: identified stays identified", nullptr, 0, 1, Q3, 0, kByProperty, true},
    };
    // Each row gets a module at an address of its own, so its switches and its request log start
    // fresh. The fifteen rows use 0x1140 to 0x114E.
    std::uint16_t address = 0x1140;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto device = addModule(address, Q3, c.moduleExtension);
        if (c.script)
            c.script(*device);
        mc_set_ind_addr(address++);
        // The array holds the option in every row; the count passed on decides whether it is seen,
        // 2 with it and 1 without.
        std::vector<char*> args{const_cast<char*>("tool"), const_cast<char*>("--all")};
        mc_set_args(c.allowAll ? 2 : 1, args.data());

        // The frame alone: no item asked for.
        mc_t none{};
        EXPECT_EQ(mc_read_config(&none), c.code);
        if (c.code == TARVO_ERROR_LIBRARY)
        {
            EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), kNotAModule);
        }
        if (c.state != 0)
        {
            EXPECT_EQ(config().getDeviceTypeState(), c.state);
            EXPECT_EQ(config().getDeviceType(), c.type);
            EXPECT_EQ(config().getDeviceTypeExtension(), c.extension);
        }
        EXPECT_EQ(labels(device->apduLog()), c.requests);
    }
}

TEST_F(ModuleIdentification, TheFirstSeriesShowsOnlyItsSignature)
{
    // The module is built as a Q2 but must be reported as LegacyModuleType, because the signature
    // says only that it is a module and not which one.
    const auto legacy = addModule(0x1150, ModuleIdentity::ModuleQ2, 0, SimulatedModule::Identity::Signature, false);
    mc_set_ind_addr(0x1150);
    mc_t none{};
    EXPECT_EQ(mc_read_config(&none), TARVO_OK);
    EXPECT_EQ(config().getDeviceTypeState(), ModuleConfig::Identified);
    EXPECT_EQ(config().getDeviceType(), ModuleIdentity::LegacyModuleType);
    EXPECT_EQ(labels(legacy->apduLog()), kBySignature);
}

TEST_F(ModuleIdentification, AFailedIdentificationKeepsTheOneBefore)
{
    mc_t none{};
    ASSERT_EQ(mc_read_config(&none), TARVO_OK);
    // The refusal comes at the first request of the second call, so the state and type checked
    // below can only stem from the first call.
    module->setSwitch(Feature::Descriptor, Switch::refused());
    EXPECT_EQ(mc_read_config(&none), 8206);
    EXPECT_EQ(config().getDeviceTypeState(), ModuleConfig::Identified);
    EXPECT_EQ(config().getDeviceType(), ModuleIdentity::ModuleQ3);
}

TEST_F(ModuleIdentification, TheKeyWriteKeepsAnUnidentifiedStateUnderAllowAll)
{
    // With both ways of identification refused, only the option lets the call go on to the key
    // write; the log proves that it got there.
    module->setSwitch(Feature::Identification, Switch::refused());
    module->setSwitch(Feature::Signature, Switch::refused());
    std::vector<char*> args{const_cast<char*>("tool"), const_cast<char*>("--all")};
    mc_set_args(2, args.data());
    // No authorisation key: the key write goes at level 255, which the module refuses.
    EXPECT_EQ(mc_write_auth_key(0x01020304), 8206);
    EXPECT_EQ(config().getDeviceTypeState(), ModuleConfig::NotIdentified);
    EXPECT_EQ(labels(), (std::vector<std::string>{"descriptor", "read 240/1", "memory", "key 255"}));
}

TEST_F(ModuleIdentification, TheProcedureRunsConnectionOrientedWithTheServicesDefaults)
{
    // The service port's own settings do not reach the identification.
    ASSERT_EQ(tarvo_sp_set_max_apdu_length(sp, 7), TARVO_OK);
    // The procedure is run directly on the service port behind the handle, without an mc_ call
    // around it. Seven octets could not carry the 10-octet identification value, so the run
    // succeeds only if that limit is not applied.
    tarvo::moduleconfig::procedures::ReadDeviceId identification(
        VanticServicePortHolder::lookup(sp)->getServicePort());
    EXPECT_EQ(identification.getProperty(tarvo::services::Service::ServiceType).toString(), "ReadDeviceId");
    EXPECT_TRUE(identification.isConnectionOriented());
    identification.run(kModule);
    EXPECT_EQ(identification.getDeviceTypeState(), tarvo::moduleconfig::procedures::ReadDeviceId::Identified);
    EXPECT_EQ(identification.getDeviceType(), ModuleIdentity::ModuleQ3);
}

TEST_F(ModuleIdentification, AReadFailingWithAStandardExceptionIsAFailedRead)
{
    // A send that fails with an exception that is not one of the library's own (a standard
    // one, as an allocation or the system may throw) fails that read like any other failure.
    using tarvo::moduleconfig::procedures::ReadDeviceId;
    struct Row
    {
        const char* name;
        // The reads whose telegram throws before it is sent. They are therefore missing from the
        // expected requests: with the first element failing, the module sees the descriptor and
        // the memory read but no property read.
        std::vector<Read> failing;
        std::int32_t state;
        std::uint16_t type;
        std::vector<std::string> requests;
    };
    const std::vector<Row> rows = {
        {"the first element", {Read::FirstElement}, ReadDeviceId::Identified, ModuleIdentity::LegacyModuleType,
         {"descriptor", "memory"}},
        {"the second element", {Read::SecondElement}, ReadDeviceId::Identified, ModuleIdentity::LegacyModuleType,
         {"descriptor", "read 240/1", "memory"}},
        {"the first element and the signature", {Read::FirstElement, Read::Signature}, ReadDeviceId::NotIdentified,
         0, {"descriptor"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ServiceBench bench;
        const auto target = std::make_shared<SimulatedModule>(kModule);
        bench.port->bus.addModel(target);
        bench.confirmations->addDevice(target);
        // The hook refers to the row, which outlives the bench created in the same pass of the
        // loop. Telegrams that readOf does not recognise, such as the descriptor read, pass
        // through.
        bench.manager.beforeSend = [&row](const Bytes& cemi) {
            const auto read = readOf(cemi);
            if (read && std::find(row.failing.begin(), row.failing.end(), *read) != row.failing.end())
                throw std::runtime_error("send failed");
        };

        ReadDeviceId identification(bench.servicePort);
        // Even when both ways fail, run must return normally and report NotIdentified through the
        // state, not through an exception.
        EXPECT_NO_THROW(identification.run(kModule));
        EXPECT_EQ(identification.getDeviceTypeState(), row.state);
        EXPECT_EQ(identification.getDeviceType(), row.type);
        EXPECT_EQ(identification.getDeviceTypeExtension(), 0);
        EXPECT_EQ(labels(target->apduLog()), row.requests);
    }
}
