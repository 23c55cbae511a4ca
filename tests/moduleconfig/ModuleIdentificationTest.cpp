#include "ModuleFixture.h"

#include "procedures/ReadDeviceId.h"
#include "support/ErrorCallbackRecorder.h"

#include <functional>

using namespace tarvo::test;
using tarvo::moduleconfig::ModuleConfig;
using tarvo::moduleconfig::ModuleIdentity;
using Feature = SimulatedModule::Feature;
using Switch = SimulatedModule::Switch;

namespace {

using ModuleIdentification = ModuleFixture;

constexpr const char* kNotAModule = "Exception: \nDevice is not a KNX VEXO Module Q-1, Q-2 or Q-3";

struct Case
{
    const char* name;
    std::function<void(SimulatedModule&)> script;
    int code;
    std::int32_t state;
    std::uint16_t type;
    std::uint8_t extension;
    /// What the module received.
    std::vector<std::string> requests;
    bool allowAll = false;
    std::uint8_t moduleExtension = 0;
};

Switch refused()
{
    return Switch{Switch::Kind::Refuse};
}

Switch octets(std::size_t n)
{
    return Switch{Switch::Kind::Length, n};
}

const std::vector<std::string> kByProperty = {"descriptor", "read 240/1", "read 240/2"};
const std::vector<std::string> kBySignature = {"descriptor", "read 240/1", "memory"};

} // namespace

TEST_F(ModuleIdentification, ThePropertyTheSignatureAndValidation)
{
    constexpr std::uint16_t Q1 = ModuleIdentity::ModuleQ1;
    constexpr std::uint16_t Q3 = ModuleIdentity::ModuleQ3;
    const std::vector<Case> cases = {
        {"the identification value", nullptr, 0, 1, Q3, 5, kByProperty, false, 5},
        {"another 10-octet value: no memory read",
         [](SimulatedModule& m) {
             m.withModule([](SimulatedModule::Module& module) { module.identification.back() ^= 0x01; });
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, {"descriptor", "read 240/1"}},
        {"a value of 9 octets", [](SimulatedModule& m) { m.setSwitch(Feature::Identification, octets(9)); },
         TARVO_ERROR_LIBRARY, 3, 0, 0, {"descriptor", "read 240/1"}},
        {"property refused, signature right",
         [](SimulatedModule& m) { m.setSwitch(Feature::Identification, refused()); }, 0, 1, Q1, 0, kBySignature},
        {"second element refused, signature right",
         [](SimulatedModule& m) { m.setSwitch(Feature::TypeElement, refused()); }, 0, 1, Q1, 0,
         {"descriptor", "read 240/1", "read 240/2", "memory"}},
        {"signature of 5 octets",
         [](SimulatedModule& m) {
             m.setSwitch(Feature::Identification, refused());
             m.setSwitch(Feature::Signature, octets(5));
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, kBySignature},
        {"signature with its last octet wrong",
         [](SimulatedModule& m) {
             m.setSwitch(Feature::Identification, refused());
             m.memory.set(ModuleIdentity::SignatureAddress + 5, {0x00});
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, kBySignature},
        {"signature refused", [](SimulatedModule& m) {
             m.setSwitch(Feature::Identification, refused());
             m.setSwitch(Feature::Signature, refused());
         },
         TARVO_ERROR_LIBRARY, 3, 0, 0, kBySignature},
        {"second element of 4 octets: no extension",
         [](SimulatedModule& m) { m.setSwitch(Feature::TypeElement, octets(4)); }, 0, 1, Q3, 0, kByProperty, false, 5},
        {"second element of 2 octets: no type",
         [](SimulatedModule& m) { m.setSwitch(Feature::TypeElement, octets(2)); }, TARVO_ERROR_LIBRARY, 1, 0, 0,
         kByProperty},
        {"another device type",
         [](SimulatedModule& m) {
             m.withModule([](SimulatedModule::Module& module) { module.typeElement[3] = 0x7F; });
         },
         TARVO_ERROR_LIBRARY, 1, 0x0A7F, 0, kByProperty},
        {"protected mask version",
         [](SimulatedModule& m) {
             m.withState([](SimulatedModule::State& s) { s.descriptors[0] = {0xFF, 0xFF}; });
         },
         8224, 0, 0, 0, {"descriptor"}},
        {"no descriptor", [](SimulatedModule& m) { m.setSwitch(Feature::Descriptor, refused()); }, 8206, 0, 0, 0,
         {"descriptor"}},
        {"--all: unidentified accepted",
         [](SimulatedModule& m) {
             m.setSwitch(Feature::Identification, refused());
             m.setSwitch(Feature::Signature, refused());
         },
         0, 2, 0, 0, kBySignature, true},
        {"--all: identified stays identified", nullptr, 0, 1, Q3, 0, kByProperty, true},
    };
    std::uint16_t address = 0x1140;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto device = addModule(address, Q3, c.moduleExtension);
        if (c.script)
            c.script(*device);
        mc_set_ind_addr(address++);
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
    module->setSwitch(Feature::Descriptor, refused());
    EXPECT_EQ(mc_read_config(&none), 8206);
    EXPECT_EQ(config().getDeviceTypeState(), ModuleConfig::Identified);
    EXPECT_EQ(config().getDeviceType(), ModuleIdentity::ModuleQ3);
}

TEST_F(ModuleIdentification, TheKeyWriteKeepsAnUnidentifiedStateUnderAllowAll)
{
    module->setSwitch(Feature::Identification, refused());
    module->setSwitch(Feature::Signature, refused());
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
    tarvo::moduleconfig::procedures::ReadDeviceId identification(
        VanticServicePortHolder::lookup(sp)->getServicePort());
    EXPECT_EQ(identification.getProperty(tarvo::services::Service::ServiceType).toString(), "ReadDeviceId");
    EXPECT_TRUE(identification.isConnectionOriented());
    identification.run(kModule);
    EXPECT_EQ(identification.getDeviceTypeState(), tarvo::moduleconfig::procedures::ReadDeviceId::Identified);
    EXPECT_EQ(identification.getDeviceType(), ModuleIdentity::ModuleQ3);
}
