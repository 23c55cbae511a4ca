#include "support/KnxNetIpSimulator.h"

#include "support/SimulatedApplicationDevice.h"
#include "support/SimulatedBus.h"
#include "support/SimulatedModule.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tarvo::test {

const char* const KnxNetIpSimulator::MemoryText = "knxnetip-sim memory";
const char* const KnxNetIpSimulator::DeviceName = "knxnetip-sim";

namespace {

constexpr std::uint16_t DeviceObject = 0x0000;
constexpr std::uint8_t SerialNumberProperty = 11;
constexpr std::uint8_t ManufacturerProperty = 12;
constexpr std::uint8_t MaxApduLengthProperty = 0x38;
/// PDT_GENERIC_06 and PDT_UNSIGNED_INT.
constexpr std::uint8_t Generic06 = 0x16;
constexpr std::uint8_t UnsignedInt = 0x04;

/// A property the device only lets read.
SimulatedApplicationDevice::Property readOnly(std::uint8_t type, std::uint8_t elementSize, std::vector<std::uint8_t> value)
{
    SimulatedApplicationDevice::Property property;
    property.type = type;
    property.elementSize = elementSize;
    property.elements = std::move(value);
    property.writable = false;
    return property;
}

std::shared_ptr<SimulatedDeviceModel> applicationDevice(std::uint16_t address)
{
    auto device = std::make_shared<SimulatedApplicationDevice>(address);
    device->withState([address](SimulatedApplicationDevice::State& state) {
        state.serialNumber = {0x00, 0xFA, 0x00, 0x00, static_cast<std::uint8_t>(address >> 8),
                              static_cast<std::uint8_t>(address & 0xFF)};
        SimulatedApplicationDevice::InterfaceObject deviceObject;
        deviceObject.type = DeviceObject;
        deviceObject.properties[SerialNumberProperty] = readOnly(Generic06, 6, state.serialNumber);
        deviceObject.properties[ManufacturerProperty] = readOnly(UnsignedInt, 2, {0x00, 0xFA});
        state.objects = {deviceObject};
    });
    const char* text = KnxNetIpSimulator::MemoryText;
    device->memory.set(KnxNetIpSimulator::MemoryAddress, std::vector<std::uint8_t>(text, text + std::strlen(text)));
    return device;
}

/// One of the maker's modules (a Q-3 with KNX Secure) with its production items, the serial
/// number `ModuleSerialNumber` and the authorisation key `ModuleAuthorisationKey` at level 1.
std::shared_ptr<SimulatedModule> module(std::uint16_t address)
{
    auto device = std::make_shared<SimulatedModule>(address);
    device->setKey(1, KnxNetIpSimulator::ModuleAuthorisationKey);
    const SimulatedModule::Bytes serial(KnxNetIpSimulator::ModuleSerialNumber.begin(),
                                        KnxNetIpSimulator::ModuleSerialNumber.end());
    device->withState([&serial](SimulatedApplicationDevice::State& state) {
        state.serialNumber = serial;
        state.objects[DeviceObject].properties[SerialNumberProperty].elements = serial;
    });
    return device;
}

/// The individual address an L_Data.req is sent to, or nothing for any other telegram.
std::optional<std::uint16_t> individualDestination(const std::vector<std::uint8_t>& cemi)
{
    constexpr std::uint8_t LDataReq = 0x11;
    constexpr std::uint8_t GroupDestination = 0x80;
    if (cemi.size() < 2 || cemi[0] != LDataReq)
        return std::nullopt;
    const std::size_t ctrl = 2u + cemi[1];
    if (cemi.size() < ctrl + 6 || (cemi[ctrl + 1] & GroupDestination) != 0)
        return std::nullopt;
    return static_cast<std::uint16_t>((cemi[ctrl + 4] << 8) | cemi[ctrl + 5]);
}

/// Stops the process at the n-th application request sent to one address (Options::stopAt).
/// It consumes nothing, so after a continue the installation sees the request as usual.
class StopPoint : public SimulatedDeviceModel
{
public:
    StopPoint(std::uint16_t address, unsigned int at) : _address(address), _at(at) {}

    bool onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer&) override
    {
        // Directed at this thread, the stop takes it before the call returns: sent to the
        // process, it may reach a thread only later, and this one would go on to acknowledge
        // and answer the request first.
        if (isApplicationRequestTo(cemi) && ++_seen == _at)
            raise(SIGSTOP);
        return false;
    }

private:
    /// An L_Data.req to the address whose TPDU is data (no transport control) with an APDU.
    bool isApplicationRequestTo(const std::vector<std::uint8_t>& cemi) const
    {
        constexpr std::uint8_t ControlBit = 0x80;
        if (individualDestination(cemi) != _address)
            return false;
        const std::size_t tpdu = 2u + cemi[1] + 7;
        return cemi.size() > tpdu + 1 && (cemi[tpdu] & ControlBit) == 0;
    }

    std::uint16_t _address;
    unsigned int _at;
    /// Only the server's receive thread offers telegrams.
    unsigned int _seen = 0;
};

/// The same module refusing every read of a production item.
std::shared_ptr<SimulatedDeviceModel> refusingModule(std::uint16_t address)
{
    auto device = module(address);
    device->setSwitch(SimulatedModule::Feature::ItemRead, SimulatedModule::Switch{});
    return device;
}

} // namespace

/// Keeps every telegram sent to the device under test from it while the device is off the bus
/// (Options::absent). It stands after the interface's confirmations, which still see them.
class KnxNetIpSimulator::Absence final : public SimulatedDeviceModel
{
public:
    explicit Absence(std::uint16_t address) : _address(address) {}

    bool onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer&) override
    {
        return _absent && individualDestination(cemi) == _address;
    }

    void end() { _absent = false; }

private:
    std::uint16_t _address;
    std::atomic<bool> _absent{true};
};

const std::map<std::string, KnxNetIpSimulator::DeviceFactory>& KnxNetIpSimulator::devices()
{
    static const std::map<std::string, DeviceFactory> factories{
        {"application", &applicationDevice},
        {"module", [](std::uint16_t address) -> std::shared_ptr<SimulatedDeviceModel> { return module(address); }},
        {"module-refusing", &refusingModule},
    };
    return factories;
}

KnxNetIpSimulator::KnxNetIpSimulator(const Options& options)
{
    const auto factory = devices().find(options.device);
    if (factory == devices().end())
        throw std::invalid_argument("No device model \"" + options.device + "\"");
    std::optional<OddFraming::Case> framing;
    if (!options.framing.empty())
    {
        OddFraming::Case found{};
        if (!OddFraming::find(options.framing, found))
            throw std::invalid_argument("No framing \"" + options.framing + "\"");
        framing = found;
    }
    _device = factory->second(options.address);

    _server.configure([&](FakeKnxNetIpServer::Script& script) {
        script.maxChannels = 4;
        script.maxManagementChannels = 4;
        script.device.name = DeviceName;
        script.device.individualAddress = ServerAddress;
        if (options.coreVersionOne)
            script.device.families = {{2, 1}, {3, 1}, {4, 1}};
        else
            script.device.families = {{2, 2}, {3, 1}, {4, 2}};
        script.framing = framing;
        script.device.tunnelling = FakeKnxNetIpServer::TunnellingInfo{254, {{0x11FA, 0x07}, {0x11FB, 0x07}}};
        script.device.extended = FakeKnxNetIpServer::ExtendedInfo{};
        script.oneWritePerRead = true;
    });
    auto table = std::make_shared<SimulatedPropertyTable>();
    table->set(DeviceObject, MaxApduLengthProperty, 2, {0x00, 0xFE});
    table->set(SecurityObject, SecurityKeyProperty, 16, std::vector<std::uint8_t>(16, 0x00));
    SimulatedPropertyTable::Function fdsk;
    fdsk.echoInput = true;
    table->setFunction(SecurityObject, FdskFunctionProperty, fdsk);
    auto remotes = std::make_shared<SimulatedRemoteDevices>();
    remotes->script(SimulatedRemoteDevices::request(Group, {0x00, 0x00}),
                    {{SimulatedRemoteDevices::indication(RemoteAddress, Group,
                                                         {0x00, static_cast<std::uint8_t>(0x40 | GroupValue)}, true),
                      std::chrono::milliseconds(10)}});
    if (options.stopAt != 0)
        _server.addModel(std::make_shared<StopPoint>(options.address, options.stopAt));
    _server.addModel(table);
    _server.addModel(std::make_shared<SimulatedConfirmations>());
    _server.addModel(remotes);
    if (options.absent)
    {
        _absence = std::make_shared<Absence>(options.address);
        _server.addModel(_absence);
    }
    _server.addModel(_device);
}

void KnxNetIpSimulator::bringDeviceBack()
{
    if (_absence)
        _absence->end();
}

} // namespace tarvo::test
