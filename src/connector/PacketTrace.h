#pragma once

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>

namespace tarvo::connector {

class Connector;
class Packet;

/// Watches one connector's packet signal and hands the bytes of every packet, with its
/// direction (0 received, 1 sent), to its decoders; while it has none it logs a hex dump
/// ("Rx : " / "Tx : ") at information priority through the masking that fails closed
/// (utility::HexDump::masked): a cEMI telegram as the reader parsed it is shown only as far as
/// the masking places it, with its key material hidden, and bytes of no kind it knows are hidden
/// whole, as are the bytes of a packet hidden in dumps (Packet::isHiddenInDumps: a frame that a
/// TCP reader cut out of step, a telegram taken out of one). Decoders always get the bytes
/// unchanged. Packets without bytes are decoded instead and their tag text ("qcl.telegram") is
/// logged.
///
/// One packet at a time passes through a trace, whichever threads emit. The decoder list is
/// replaced, never changed in place, under a lock of its own that no decoder call holds, and
/// the decoders are called through a SlotGate of the list (rule InsideACallNoWait), so a
/// decoder may add, clear or set decoders (effective from the next packet) without
/// deadlocking. Connecting does not switch the connector's signals on. The destructor waits
/// for a packet that is being traced on another thread.
class PacketTrace
{
public:
    using Decoder = std::function<void(const unsigned char*, unsigned long, int)>;

    PacketTrace();
    explicit PacketTrace(Connector& connector);
    ~PacketTrace();

    PacketTrace(const PacketTrace&) = delete;
    PacketTrace& operator=(const PacketTrace&) = delete;

    /// Connects to connector's packet signal, replacing any earlier connection.
    void connect(Connector& connector);
    /// Packets routed from now on are no longer traced; the decoders stay.
    void disconnect();
    void addDecoder(Decoder decoder);
    void clearDecoders();
    /// Replaces every decoder by this one in one step (an empty function leaves none). Once
    /// it returns, no earlier decoder is called again and, unless it was called inside a call
    /// through a SlotGate (a decoder, a host's callback), none runs on another thread; inside
    /// one it does not wait, since the decoder running there may be waiting for the caller.
    /// clearDecoders() is setDecoder() without a decoder.
    void setDecoder(Decoder decoder);
    /// Logs the "qcl.telegram" text of a decoded packet without bytes; false when the
    /// packet has none.
    bool traceBufferlessPacket(std::shared_ptr<Packet> packet, int direction);

    class State;

private:
    std::shared_ptr<State> _state;
    boost::signals2::scoped_connection _connection;
};

} // namespace tarvo::connector
