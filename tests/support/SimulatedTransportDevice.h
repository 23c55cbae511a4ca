#pragma once

#include "support/SimulatedDeviceModel.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tarvo::test {

/// The device side of the KNX transport layer for one individual address on the simulated
/// bus: it accepts (or refuses, with a T_Disconnect) a T_Connect, acknowledges every
/// T_Data_Connected with its sequence number, answers it with connected data of its own
/// sequence counter (advanced by the client's T_ACK), acknowledges a repeated telegram again
/// without answering twice, answers an out-of-sequence one with T_NACK, honours T_Disconnect,
/// and sends T_Disconnect for connected data outside a connection. Faults are scripted with
/// the switches below. It consumes only telegrams addressed to it, so the interface's
/// confirmations (an earlier model) still see everything.
class SimulatedTransportDevice : public SimulatedDeviceModel
{
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit SimulatedTransportDevice(std::uint16_t address);

    bool onSent(const Bytes& cemi, const SimulatedAnswer& answer) override;

    // Script; set before the traffic starts.

    /// False: a T_Connect is answered by a T_Disconnect.
    std::atomic<bool> acceptConnect{true};
    /// False: data telegrams are never acknowledged (nor answered).
    std::atomic<bool> acknowledge{true};
    /// False: data telegrams are acknowledged but never answered.
    std::atomic<bool> answerRequests{true};
    /// The n-th data telegram (from 1, repetitions counted) is answered by a T_Disconnect
    /// instead of its T_ACK; 0 never.
    std::atomic<unsigned int> disconnectAt{0};
    /// Only the first n data telegrams are acknowledged (and answered); 0 no limit.
    std::atomic<unsigned int> acknowledgeOnly{0};
    /// Delay of everything the device sends.
    std::chrono::milliseconds delay{0};
    /// The APDU (APCI onwards, the TPCI bits cleared) of the answer to a request's APDU; an
    /// empty result sends no answer. Without a function the request's APDU is echoed.
    std::function<Bytes(const Bytes& apdu)> respond;
    /// How much later than `delay` the answer to a request's APDU goes out; none without a
    /// function. The acknowledgement keeps `delay`.
    std::function<std::chrono::milliseconds(const Bytes& apdu)> respondDelay;
    /// True for a request's APDU after which the device forgets its connection (a restart):
    /// the request is acknowledged and answered, and later connected data is refused with
    /// T_Disconnect. None without a function.
    std::function<bool(const Bytes& apdu)> dropsConnection;

    /// The device's individual address; a change takes effect with the next telegram.
    std::uint16_t getAddress() const;
    void setAddress(std::uint16_t address);

    // Observations

    bool isConnected() const;
    unsigned int connectRequests() const;
    unsigned int dataTelegrams() const;
    /// The sequence numbers of the data telegrams received, repetitions included.
    std::vector<std::uint8_t> receivedSequence() const;
    /// The sequence numbers of the T_ACKs the client sent for the device's answers.
    std::vector<std::uint8_t> acknowledgements() const;
    std::uint8_t getSequenceNumberTx() const;

    /// An L_Data.req from the client to `destination` with the TPDU (TPCI octet first).
    static Bytes request(std::uint16_t destination, const Bytes& tpdu);
    /// The TPDU of connected data with the sequence number and APDU (TPCI bits of its first
    /// octet cleared).
    static Bytes connectedTpdu(std::uint8_t sequenceNumber, const Bytes& apdu);

private:
    void send(const SimulatedAnswer& answer, std::uint16_t destination, const Bytes& tpdu,
              std::chrono::milliseconds later = std::chrono::milliseconds(0)) const;

    std::atomic<std::uint16_t> _address;
    mutable std::mutex _mutex;
    bool _connected = false;
    std::uint8_t _sequenceRx = 0;
    std::uint8_t _sequenceTx = 0;
    unsigned int _connectRequests = 0;
    unsigned int _dataTelegrams = 0;
    std::vector<std::uint8_t> _receivedSequence;
    std::vector<std::uint8_t> _acknowledgements;
};

} // namespace tarvo::test
