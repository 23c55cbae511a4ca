/*
 * Decodes each cEMI request sent on the simulated bus and, when it is addressed to this device,
 * moves a small connection state machine and sends the resulting telegrams back through the answer
 * callback. onSent checks the header first, then handles connect, disconnect, acknowledgements and
 * numbered data in that order, each branch returning before the next. Two independent four-bit
 * counters carry the connection: _sequenceRx is the number expected from the client, _sequenceTx
 * the number of the device's next answer. The observers that read this state take the same mutex,
 * so a test thread can call them while traffic runs.
 */
#include "support/SimulatedTransportDevice.h"

#include "support/SimulatedBus.h"

namespace tarvo::test {

namespace {

constexpr std::uint8_t kLDataReq = 0x11;
constexpr std::uint8_t kConnect = 0x80;
constexpr std::uint8_t kDisconnect = 0x81;
constexpr std::uint8_t kAck = 0xC2;
constexpr std::uint8_t kNack = 0xC3;
constexpr std::uint8_t kConnectedData = 0x40;
// TPCI bits: data/control, numbered, sequence number.
constexpr std::uint8_t kTpciMask = 0xFC;
// Blanks the sequence number in the middle: an acknowledgement of number 5 is 0xD6, and 0xD6 &
// 0xC3 gives 0xC2.
constexpr std::uint8_t kControlMask = 0xC3;

std::uint8_t sequenceOf(std::uint8_t tpci)
{
    return static_cast<std::uint8_t>((tpci >> 2) & 0x0F);
}

std::uint8_t numbered(std::uint8_t tpci, std::uint8_t sequenceNumber)
{
    return static_cast<std::uint8_t>(tpci | ((sequenceNumber & 0x0F) << 2));
}

// Wraps within four bits, so 15 is followed by 0.
std::uint8_t next(std::uint8_t number)
{
    return static_cast<std::uint8_t>((number + 1) & 0x0F);
}

} // namespace

SimulatedTransportDevice::SimulatedTransportDevice(std::uint16_t address) : _address(address) {}

bool SimulatedTransportDevice::onSent(const Bytes& cemi, const SimulatedAnswer& answer)
{
    if (cemi.size() < 2 || cemi[0] != kLDataReq)
        return false;
    // The second octet is the length of the additional information, which is skipped. With length
    // 0, ctrl is 2 and tpdu is 9.
    const std::size_t ctrl = 2u + cemi[1];
    const std::size_t tpdu = ctrl + 7;
    // tpdu is the highest fixed index read below, so this size test covers them all and has to
    // come before the first access.
    if (cemi.size() <= tpdu || (cemi[ctrl + 1] & 0x80) != 0)
        return false; // too short, or group addressed
    const auto destination = static_cast<std::uint16_t>((cemi[ctrl + 4] << 8) | cemi[ctrl + 5]);
    if (destination != _address)
        return false;
    const auto client = static_cast<std::uint16_t>((cemi[ctrl + 2] << 8) | cemi[ctrl + 3]);
    const std::uint8_t tpci = cemi[tpdu];
    const std::uint8_t sequenceNumber = sequenceOf(tpci);

    // Held while answer runs too, so that callback must not call a locking member of this device
    // on the same thread.
    std::lock_guard<std::mutex> lock(_mutex);
    if (tpci == kConnect)
    {
        ++_connectRequests;
        if (!acceptConnect)
        {
            send(answer, client, {kDisconnect});
            return true;
        }
        // A repeated connect also restarts both counters, without an answer to the client.
        _connected = true;
        _sequenceRx = 0;
        _sequenceTx = 0;
        return true;
    }
    if (tpci == kDisconnect)
    {
        _connected = false;
        return true;
    }
    if ((tpci & kControlMask) == kAck)
    {
        _acknowledgements.push_back(sequenceNumber);
        // Only the expected number advances the counter, though each acknowledgement is recorded
        // above.
        if (sequenceNumber == _sequenceTx)
            _sequenceTx = next(_sequenceTx);
        return true;
    }
    if ((tpci & kControlMask) == kNack)
        return true;
    if ((tpci & 0xC0) != kConnectedData)
        return false; // unnumbered data is not the transport connection's business

    ++_dataTelegrams;
    _receivedSequence.push_back(sequenceNumber);
    // The counter is already incremented, so the first telegram is number 1 and a disconnectAt of
    // 0 does not match it.
    if (!_connected || _dataTelegrams == disconnectAt)
    {
        _connected = false;
        send(answer, client, {kDisconnect});
        return true;
    }
    // _sequenceRx stays put on this path, so a repetition of the silent telegram is still taken as
    // new.
    if (!acknowledge || (acknowledgeOnly != 0 && _dataTelegrams > acknowledgeOnly))
        return true;
    if (sequenceNumber == _sequenceRx)
    {
        send(answer, client, {numbered(kAck, sequenceNumber)});
        _sequenceRx = next(_sequenceRx);
        if (!answerRequests)
            return true;
        Bytes apdu(cemi.begin() + static_cast<std::ptrdiff_t>(tpdu), cemi.end());
        // The two low bits stay because they belong to the APCI: 0x43 becomes 0x03.
        apdu[0] = static_cast<std::uint8_t>(apdu[0] & ~kTpciMask);
        const Bytes reply = respond ? respond(apdu) : apdu;
        // _sequenceTx is not advanced here but by the client's acknowledgement; until that
        // arrives, a further answer carries the same number.
        if (!reply.empty())
            send(answer, client, connectedTpdu(_sequenceTx, reply),
                 respondDelay ? respondDelay(apdu) : std::chrono::milliseconds(0));
        // Checked after the answer is sent, so only the next data telegram meets the closed
        // connection.
        if (dropsConnection && dropsConnection(apdu))
            _connected = false;
    }
    else if (next(sequenceNumber) == _sequenceRx)
    {
        // A repetition: its T_ACK was lost, so acknowledge again, but answer only once.
        send(answer, client, {numbered(kAck, sequenceNumber)});
    }
    else
    {
        // With _sequenceRx at 3, number 3 is new, 2 is a repetition and the rest end here, leaving
        // the counter unchanged.
        send(answer, client, {numbered(kNack, sequenceNumber)});
    }
    return true;
}

void SimulatedTransportDevice::send(const SimulatedAnswer& answer, std::uint16_t destination, const Bytes& tpdu,
                                    std::chrono::milliseconds later) const
{
    answer(SimulatedRemoteDevices::indication(_address, destination, tpdu), delay + later);
}

std::uint16_t SimulatedTransportDevice::getAddress() const
{
    return _address;
}

void SimulatedTransportDevice::setAddress(std::uint16_t address)
{
    _address = address;
}

bool SimulatedTransportDevice::isConnected() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _connected;
}

unsigned int SimulatedTransportDevice::connectRequests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _connectRequests;
}

unsigned int SimulatedTransportDevice::dataTelegrams() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _dataTelegrams;
}

std::vector<std::uint8_t> SimulatedTransportDevice::receivedSequence() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _receivedSequence;
}

std::vector<std::uint8_t> SimulatedTransportDevice::acknowledgements() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _acknowledgements;
}

std::uint8_t SimulatedTransportDevice::getSequenceNumberTx() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sequenceTx;
}

SimulatedTransportDevice::Bytes SimulatedTransportDevice::request(std::uint16_t destination, const Bytes& tpdu)
{
    // There is no additional information, the source address is 0, and the clear top bit of 0x60
    // marks an individual destination. The last octet counts what follows the TPCI octet, so a
    // lone connect has length 0.
    Bytes cemi{kLDataReq,
               0x00,
               0xB0,
               0x60,
               0x00,
               0x00,
               static_cast<std::uint8_t>(destination >> 8),
               static_cast<std::uint8_t>(destination & 0xFF),
               static_cast<std::uint8_t>(tpdu.empty() ? 0 : tpdu.size() - 1)};
    cemi.insert(cemi.end(), tpdu.begin(), tpdu.end());
    return cemi;
}

SimulatedTransportDevice::Bytes SimulatedTransportDevice::connectedTpdu(std::uint8_t sequenceNumber, const Bytes& apdu)
{
    Bytes tpdu = apdu.empty() ? Bytes{0x00} : apdu;
    // Sequence number 3 with a first octet of 0x03 gives 0x4F. An empty APDU was replaced by one
    // zero octet, so index 0 exists.
    tpdu[0] = numbered(static_cast<std::uint8_t>(kConnectedData | (tpdu[0] & 0x03)), sequenceNumber);
    return tpdu;
}

} // namespace tarvo::test
