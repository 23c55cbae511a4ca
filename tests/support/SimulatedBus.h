#pragma once

#include "support/SimulatedDeviceModel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::access {
class KnxPort;
}

namespace tarvo::test {

class SimulatedTransportDevice;

/// A KNX bus with its interface, simulated behind a port: every telegram the port sends is
/// logged and offered to the device models in the order they were added; their answers are
/// injected through the port's receive route from the bus's own thread, as a real interface's
/// receive worker would.
class SimulatedBus
{
public:
    explicit SimulatedBus(access::KnxPort& port);
    ~SimulatedBus();
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    /// Ends the bus thread (deliveries due later are dropped); the destructor does it too.
    void stop();

    /// Models are kept for the bus's life.
    void addModel(std::shared_ptr<SimulatedDeviceModel> model);
    /// Called by the port's transport with the telegram as it leaves the port.
    void transmit(const std::vector<std::uint8_t>& cemi);
    /// Injects bytes into the port's receive route after the delay.
    void inject(std::vector<std::uint8_t> cemi, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    /// Everything sent so far, in order.
    std::vector<std::vector<std::uint8_t>> sent() const;
    /// Waits (bounded) until at least `count` telegrams were sent and every due answer went out.
    bool waitIdle(std::size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) const;

private:
    void run();

    access::KnxPort& _port;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::shared_ptr<SimulatedDeviceModel>> _models;
    std::vector<std::vector<std::uint8_t>> _sent;
    std::vector<std::vector<std::uint8_t>> _pendingSent;
    std::multimap<std::chrono::steady_clock::time_point, std::vector<std::uint8_t>> _due;
    bool _busy = false;
    bool _stop = false;
    std::thread _thread;
};

/// The interface's own confirmations: every L_Data.req is answered by an L_Data.con with the
/// same frame; the confirm (error) flag and whether a confirmation comes at all are scriptable.
class SimulatedConfirmations : public SimulatedDeviceModel
{
public:
    bool onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer) override;

    /// A device whose individual address acknowledges telegrams on the bus (for
    /// `negativeToFreeAddresses`); kept for the model's life.
    void addDevice(std::shared_ptr<const SimulatedTransportDevice> device);

    bool confirm = true;
    bool negative = false;
    /// With it on, a telegram to an individual address that none of the devices added holds at
    /// that moment is confirmed negatively: nobody acknowledged it on the bus, as a T_Connect to
    /// a free address finds.
    bool negativeToFreeAddresses = false;
    std::chrono::milliseconds delay{0};

private:
    bool isHeld(std::uint16_t address) const;

    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<const SimulatedTransportDevice>> _devices;
};

/// The interface's properties: answers local M_PropRead.req and M_PropWrite.req from a table
/// of (object type, property id) entries with their element size. Unknown properties are
/// answered negatively (error code 7, "Void data" style: no such property). Function
/// properties set with setFunction answer M_FuncPropCommand.req and M_FuncPropStateRead.req
/// with their return code and output; requests for others are left unanswered.
class SimulatedPropertyTable : public SimulatedDeviceModel
{
public:
    struct Entry
    {
        std::uint8_t elementSize = 1;
        /// Element 1 at index 0; element 0 of an array is its current number of elements.
        std::vector<std::uint8_t> elements;
        bool writable = true;
    };
    /// A function property: what the confirmation carries, and the input of every request.
    struct Function
    {
        std::uint8_t returnCode = 0;
        std::vector<std::uint8_t> output;
        std::vector<std::vector<std::uint8_t>> inputs;
        /// The confirmation carries the request's input instead of output, as a device that
        /// answers with the data it was given.
        bool echoInput = false;
    };

    void set(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t elementSize,
             std::vector<std::uint8_t> elements, bool writable = true);
    std::vector<std::uint8_t> get(std::uint16_t objectType, std::uint8_t propertyId) const;
    void setFunction(std::uint16_t objectType, std::uint8_t propertyId, Function function);
    /// The input octets of each request the function property answered, in order.
    std::vector<std::vector<std::uint8_t>> functionInputs(std::uint16_t objectType, std::uint8_t propertyId) const;
    bool onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer) override;

    /// When set, writes are confirmed with this many elements instead of the requested count.
    int confirmElementsOverride = -1;

private:
    bool onFunction(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer);

    mutable std::mutex _mutex;
    std::map<std::pair<std::uint16_t, std::uint8_t>, Entry> _entries;
    std::map<std::pair<std::uint16_t, std::uint8_t>, Function> _functions;
};

/// Remote devices on the bus: scripted answers to the telegrams that match a rule, each
/// answer with its own delay, source and repetitions (duplicates).
class SimulatedRemoteDevices : public SimulatedDeviceModel
{
public:
    using Match = std::function<bool(const std::vector<std::uint8_t>& cemi)>;
    struct Answer
    {
        std::vector<std::uint8_t> cemi;
        std::chrono::milliseconds delay{0};
        unsigned int copies = 1;
    };

    void script(Match match, std::vector<Answer> answers);
    bool onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer) override;

    /// An L_Data.ind from `source` to an individual (or, with `group`, group) destination
    /// carrying the TPDU (TPCI/APCI octet first).
    static std::vector<std::uint8_t> indication(std::uint16_t source, std::uint16_t destination,
                                                const std::vector<std::uint8_t>& tpdu, bool group = false);
    /// Matches a sent L_Data.req whose destination and first TPDU octets are these.
    static Match request(std::uint16_t destination, const std::vector<std::uint8_t>& tpduPrefix);

private:
    std::mutex _mutex;
    std::vector<std::pair<Match, std::vector<Answer>>> _rules;
};

} // namespace tarvo::test
