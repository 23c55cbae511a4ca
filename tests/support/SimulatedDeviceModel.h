#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo::test {

/// What a device model may do with a telegram it saw: answer with cEMI bytes after a delay.
/// The bus delivers the answers from its own thread through the port's receive route.
using SimulatedAnswer = std::function<void(std::vector<std::uint8_t> cemi, std::chrono::milliseconds delay)>;

/// One concern of the simulated bus (the interface's local confirmations, its property table,
/// remote devices, later the device side of the transport layer). The bus offers every sent
/// cEMI telegram to each model in turn, on the bus thread.
class SimulatedDeviceModel
{
public:
    virtual ~SimulatedDeviceModel() = default;
    /// True when the model consumed the telegram (later models do not see it).
    virtual bool onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer) = 0;
};

} // namespace tarvo::test
