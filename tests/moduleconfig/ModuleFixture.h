#pragma once

#include "ModuleConfig.h"
#include "ModuleIdentity.h"
#include "VanticAccessHolder.h"
#include "VanticAccess.h"
#include "VanticServicePort.h"
#include "VanticServicePortHolder.h"

#include "frame/FrameDecoder.h"
#include "utility/PropertyCollection.h"

#include "support/EveryLogger.h"
#include "support/SimulatedBusPort.h"
#include "support/SimulatedModule.h"
#include "support/TelegramBytes.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::test {

/// A sent telegram as the frame decoder shows it: one "key=value" a line.
inline std::string decodedText(const Bytes& telegram)
{
    tarvo::utility::PropertyCollection decoded;
    tarvo::frame::decode(decoded, telegram.data(), telegram.size(), "knx");
    std::vector<std::string> keys;
    decoded.keys(keys);
    std::string text;
    for (const std::string& key : keys)
        text += key + "=" + decoded.getProperty(key).toString() + "\n";
    return text;
}

/// The offset of the APDU in a cEMI L_Data telegram (message code, additional information,
/// control fields, addresses, length).
inline std::size_t apduOffset(const Bytes& telegram)
{
    return 2u + telegram[1] + 7u;
}

/// No text holds any of the forms (blanks squeezed out, so spaced hex counts as well).
inline void expectNoForm(const std::vector<std::string>& texts, const std::vector<std::string>& forms)
{
    for (const std::string& text : texts)
        for (const std::string& form : forms)
            EXPECT_EQ(EveryLogger::squeezed(text).find(form), std::string::npos) << form << " in: " << text;
}

/// The module configuration of the process pointed at a service port whose access port's mock
/// port carries a simulated bus with the interface's confirmations and one module (Q-3 with
/// KNX Secure) at kModule; further modules can join the bus at other addresses. Every test
/// starts with no keys, validation on and the service port's settings at their defaults (a
/// response time-out of 300 ms).
class ModuleFixture : public testing::Test
{
protected:
    static constexpr std::uint16_t kModule = 0x1132;

    void SetUp() override
    {
        port->bus.addModel(confirmations);
        module = addModule(kModule);
        ap = tarvo_ap_create();
        ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(port), TARVO_OK);
        sp = tarvo_sp_create(ap);
        ASSERT_GT(sp, 0);
        ASSERT_EQ(tarvo_sp_set_response_timeout(sp, 300), TARVO_OK);
        mc_set_sp(sp);
        mc_set_ind_addr(kModule);
        mc_clear_auth_key();
        mc_clear_auth_key_oem_prod();
        mc_set_args(0, nullptr);
    }
    void TearDown() override
    {
        mc_remove_sp();
        mc_set_ind_addr(0xFFFF);
        mc_clear_auth_key();
        tarvo_sp_release(sp);
        tarvo_ap_release(ap);
    }

    std::shared_ptr<SimulatedModule> addModule(std::uint16_t address,
                                               std::uint16_t type = SimulatedModule::DefaultType,
                                               std::uint8_t extension = 0,
                                               SimulatedModule::Identity identity = SimulatedModule::Identity::Property,
                                               bool secure = true)
    {
        auto added = std::make_shared<SimulatedModule>(address, type, extension, identity, secure);
        port->bus.addModel(added);
        confirmations->addDevice(added);
        return added;
    }

    /// The service port's connection-oriented flag and maximum APDU length.
    std::string settings() const
    {
        unsigned int length = 0;
        tarvo_sp_get_max_apdu_length(sp, &length);
        return fmt::format("co {} apdu {}", tarvo_sp_is_co(sp) ? "on" : "off", length);
    }

    static moduleconfig::ModuleConfig& config() { return moduleconfig::ModuleConfig::instance(); }

    /// The requests of the log as short labels: the service, for properties the id (and the
    /// start index of the identification property), for the FDSK function its command.
    static std::vector<std::string> labels(const std::vector<SimulatedApplicationDevice::Request>& log)
    {
        using D = SimulatedApplicationDevice;
        std::vector<std::string> result;
        for (const auto& r : log)
        {
            const Bytes& p = r.payload;
            switch (r.apci)
            {
            case D::DeviceDescriptorRead:
                result.push_back("descriptor");
                break;
            case D::PropertyValueRead:
            case D::PropertyValueWrite:
                result.push_back(fmt::format("{} {}{}", r.apci == D::PropertyValueRead ? "read" : "write", p[1],
                                             p[1] == moduleconfig::ModuleIdentity::IdentificationProperty
                                                 ? fmt::format("/{}", p[3])
                                                 : ""));
                break;
            case D::MemoryRead:
                result.push_back("memory");
                break;
            case D::AuthorizeRequest:
                result.push_back("authorize");
                break;
            case D::KeyWrite:
                result.push_back(fmt::format("key {}", p[0]));
                break;
            case D::PropertyExtDescriptionRead:
                result.push_back("security description");
                break;
            case D::FunctionPropertyExtCommand:
                result.push_back(fmt::format("fdsk command {}", p[6]));
                break;
            case D::FunctionPropertyExtStateRead:
                result.push_back("fdsk state");
                break;
            default:
                result.push_back(fmt::format("apci {:03X}", r.apci));
            }
        }
        return result;
    }
    std::vector<std::string> labels() { return labels(module->apduLog()); }
    void clearLog() { module->withModule([](SimulatedModule::Module& m) { m.log.clear(); }); }

    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    std::shared_ptr<SimulatedConfirmations> confirmations = std::make_shared<SimulatedConfirmations>();
    std::shared_ptr<SimulatedModule> module;
    int32_t ap = 0;
    int32_t sp = 0;
};

} // namespace tarvo::test
