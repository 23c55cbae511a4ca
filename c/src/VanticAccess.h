#pragma once

#include "VanticBoundary.h"
#include "VanticPendingSettings.h"
#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "connector/DeferredDelivery.h"
#include "connector/PacketTrace.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include <Poco/Mutex.h>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::connector {
class Packet;
class SlotGate;
} // namespace tarvo::connector

namespace tarvo::knx {
class AbstractFrame;
}

namespace tarvo::access {
class LocalDeviceManagementEmiC;
}

/// Throws tarvo::access::AccessPortException "Access Port is not closed" (0x1000) while the
/// port is open.
void throwIfOpen(const std::shared_ptr<tarvo::access::KnxPort>& port);
/// Throws tarvo::access::PortOpenException "Access Port is not open" (0x1002) unless the port
/// exists and is open.
void getOpenPort(const std::shared_ptr<tarvo::access::KnxPort>& port);
/// Throws tarvo::access::AccessPortException (0x1000) for a null telegram ("Null Telegram
/// Pointer") and, after that test, for a length of 0 ("Invalid Telegram Exception").
void checkTelegramPointer(const unsigned char* telegram, unsigned int length);

/// The access-port facade behind one handle: at most one KNX port at a time (the last one
/// that opened), the host's callbacks for it, a packet trace, and the settings the host made
/// while no port was open.
///
/// portMutex serialises everything that touches the port: the opens, close and isOpen hold
/// it throughout their work on the port. The port pointer itself is read and replaced
/// atomically, so getAccessPort and the operations that need no lock read it while an open
/// replaces it. callbackMutex guards the callbacks only; no operation holds both, and no host
/// function runs under either. An open or close waits for the delivery of its events (1 and
/// 2, 3 and 4) only after releasing portMutex (Handover), so the event callback may call into
/// the facade meanwhile.
///
/// Every open runs one sequence: close the previous port, make the new one, copy the pending
/// settings into it, apply the kind's settings and connect the signals, open it, keep it.
/// When a step fails the new port is dropped and the previous one, closed, stays the port.
///
/// Host callbacks: the port's received packets, those of its layer chain and its events reach
/// the handlers on the notification workers; each handler holds the facade (shared) for its
/// dispatch, so a facade is never destroyed under a running handler, and a release from
/// inside a callback frees it afterwards (VanticRetirement). Every host function
/// is called through the gate of its registration (SlotGate, rule InsideACallNoWait): once a
/// removal or replacement returns, the function it ended is never called again and, when the
/// removal was made outside the callbacks, runs on no other thread; one made inside a callback
/// does not wait for a call on the other worker, which may be waiting for it. The
/// registrations belong to the facade and survive close and every open.
///
/// The members are defined by topic: VanticAccess.cpp the life cycle and the common calls,
/// VanticAccessOpen.cpp the opens and the interface enumerations, VanticAccessCallbacks.cpp
/// the host's callbacks and the port's signals, VanticAccessTraffic.cpp sending, receiving
/// and the group services, VanticAccessSettings.cpp the port's settings,
/// VanticAccessLocalManagement.cpp the interface's own properties, VanticAccessTelegramQueries.cpp
/// the telegram inspectors, which need no facade object.
class VanticAccess : public std::enable_shared_from_this<VanticAccess>
{
public:
    using TelegramFunction = void (*)(const unsigned char* telegram, unsigned int length, void* userData);
    using EventFunction = void (*)(int handle, unsigned int event, void* userData);
    using TraceFunction = void (*)(const unsigned char* bytes, unsigned int length, int direction, void* userData);

    /// The kinds of telegram callbacks.
    enum TelegramKind : int
    {
        ReceivedTelegram = 0,
        DataSecureTelegram = 1
    };

    /// A host's telegram callback: kind 0 for received telegrams, 1 for data-secure ones, and
    /// the gate every call goes through.
    struct TelegramCallbackEntry
    {
        int kind = ReceivedTelegram;
        void* userData = nullptr;
        TelegramFunction function = nullptr;
        std::shared_ptr<tarvo::connector::SlotGate> gate;
    };

    /// A facade without a port; loads the accepted USB interfaces (loadUsbVendors).
    explicit VanticAccess(int handle);
    /// Closes the port without taking portMutex.
    ~VanticAccess();

    VanticAccess(const VanticAccess&) = delete;
    VanticAccess& operator=(const VanticAccess&) = delete;

    /// Resets the process-wide list of accepted USB interfaces to the default one; a failure
    /// is logged, not thrown. Every facade and every USB enumeration without a facade runs it.
    static void loadUsbVendors();

    /// The last port that opened (also after it closed or a later open failed), null before
    /// the first; takes no lock.
    std::shared_ptr<tarvo::access::KnxPort> getAccessPort() const;

    /// Opens the KNX USB interface at this index of the list found; 0 or the recorded code.
    int openUSB(unsigned int index);
    /// Opens the given port, or a new mock port when it is null; 0 or the recorded code.
    int openMock(std::shared_ptr<tarvo::access::KnxPort> port);
    /// Opens a tunnel to the KNXnet/IP server at the address (the port's own server port when
    /// serverPort is 0) through the interface (null: "0.0.0.0"), on the link layer; 0 or the
    /// recorded code. A null address (code 1) and an address that does not resolve (code 4)
    /// fail before the current port is touched.
    int openTunneling(const char* address, unsigned short serverPort, const char* networkInterface, bool natMode);
    /// The same with the server port read from the address text, "ip" or "ip:port". Takes no
    /// lock and records nothing itself: a null address throws std::invalid_argument, a port
    /// text that is no decimal number up to 65535 Poco::Exception "Not a valid port number"
    /// (code 0), both before any port is touched.
    int openTunneling(const char* address, const char* networkInterface, bool natMode);
    /// "ip" or "ip:port" as the address and the port (0 without a colon); the port text is
    /// read as a decimal number (leading white space and commas among the digits pass), and
    /// anything else, or a value above 65535, throws Poco::Exception "Not a valid port number".
    static std::pair<std::string, unsigned short> splitServerAddress(const std::string& text);
    /// Joins the routing group (null: "224.0.23.12") on the interface (null: "0.0.0.0"); 0 or
    /// the recorded code. Secure routing is not provided: with `secure` set it fails with
    /// "Security is not supported" (0x1000) before the current port is touched.
    int openIpRouting(const char* multicastAddress, const char* networkInterface, bool secure);
    /// Closes the port and keeps it; 0 or the recorded code. Events 3 and 4 are delivered
    /// after portMutex, before it returns (except where that wait would never end, Handover).
    int close();
    /// Closes the port and ends the callbacks (endCallbacks) once events 3 and 4 are
    /// delivered; for the release of the handle.
    void release();
    /// False without a port and on failure (recorded).
    bool isOpen();

    // Interface enumerations (VanticRecords gives the shape of the record lists). The facade's
    // own hold portMutex throughout; each returns 0 or the recorded code.

    /// The number of KNX USB interfaces found, each opened briefly; 0 on failure (recorded).
    int enumerateUSB();
    /// The KNX USB interfaces into the records, with or without opening each one to read its
    /// details. Takes no facade lock; loads the accepted USB interfaces first (loadUsbVendors).
    static int enumerateUSB(bool readDetails, usb_dev_t* devices, unsigned int* count);
    /// The tunnelling servers found by a search on every local network.
    int enumerateTunneling(ip_tunn_dev_t* devices, unsigned int* count);
    /// The routing groups found by a search on every local network.
    int enumerateIpRouting(ip_rout_info_t* groups, unsigned int* count);
    /// The description of the server at the address and port, asked through the interface
    /// (null: "0.0.0.0"); a null address fails with code 1.
    int readIpDeviceInfo(const char* address, unsigned short port, const char* networkInterface,
                         ip_tunn_dev_t* device);

    // Callbacks; each operation returns 0 or the recorded code.

    /// Stores the function under a new key of the process-wide counter, written to `key`
    /// before the entry is stored; a null function or key is refused.
    int registerTelegramCallback(TelegramFunction function, void* userData, int kind, unsigned int* key);
    /// Ends the callback of the key, if there is one, and waits for a call of it running on
    /// another thread, unless it is called inside a callback.
    int removeTelegramCallback(unsigned int key);
    /// Replaces the event callback and its user data (null: none) and waits for a call of the
    /// replaced one running on another thread, unless it is called inside a callback.
    int setEventCallback(EventFunction function, void* userData);
    /// Traces the open port's packets from now on (a later port only after another connect).
    int connectPacketTrace();
    int disconnectPacketTrace();
    /// The host's trace function in place of every decoder (null: none). Takes no portMutex:
    /// a trace function may call every trace operation, and a call waits only for a trace
    /// function running on another thread, and not inside a callback.
    int setPacketTraceCallback(TraceFunction function, void* userData);
    /// Closes the gates of every callback: once it returns none is called again and, unless it
    /// was called inside a callback, none runs on another thread. For the release of the handle.
    void endCallbacks();

    // Traffic on the open port; without one every operation fails with "Access Port is not
    // open" (0x1002). Status operations return 0 or the recorded code, receive and
    // readGroupObject the octets they copied, 0 on every failure (recorded).

    /// The cEMI octets as they are, through the port's own send, under portMutex.
    int send(const unsigned char* telegram, unsigned int length);
    /// Switches the port's receive queue on or off; queued telegrams stay.
    int enableReceiveQueue(bool enable);
    /// The oldest telegram of the receive queue, waiting up to the time-out (none: code 3);
    /// a telegram longer than the buffer stays queued and fails with 0x1000. Takes no
    /// portMutex.
    int receive(unsigned char* buffer, unsigned int bufferSize, unsigned int timeout);
    /// An L_Data.req GroupValue_Write (or _Response) to the group address through the port's
    /// layer chain, holding one count of the port's semaphore: values of up to 6 bits in the
    /// APCI octet, longer ones as lengthInBits / 8 octets; 2040 bits or more fail with 14.
    /// A failure the chain passes on is reported.
    int groupValueWrite(unsigned short groupAddress, const unsigned char* value, unsigned int lengthInBits);
    int groupValueResponse(unsigned short groupAddress, const unsigned char* value, unsigned int lengthInBits);
    /// A GroupValue_Read to the group address, sent as the writes are; it waits for no answer.
    int groupValueRead(unsigned short groupAddress);
    /// Sends a GroupValue_Read and waits up to the time-out for an L_Data.ind
    /// GroupValue_Response to the group address (from any source), whose whole telegram it
    /// copies; no answer in time gives 0 and records nothing.
    int readGroupObject(unsigned short groupAddress, unsigned char* buffer, unsigned int bufferSize,
                        unsigned int timeout);

    // Settings of the port. Each returns 0 or the recorded code and writes its result only on
    // success; a null result or input pointer fails with TARVO_ERROR_NULL_POINTER before
    // anything is asked or stored.
    //
    // The operations on the open port fail with "Access Port is not open" (0x1002) without
    // one, and those of one port kind with 0x1000 and the kind's text ("Tunneling port
    // required", "Routing port required", "FT1.2 SerialPort or Routing port required", "USB
    // port required") on a port of another kind. They hold portMutex, except the four on the
    // additional individual addresses and the destination filter, which hold their own
    // reference to the port instead.

    int getAccessPortIndividualAddress(unsigned short* address);
    int setAccessPortIndividualAddress(unsigned short address);
    /// The low 16 bits of the port's layer.
    int getAccessPortLayer(unsigned short* layer);
    int setAccessPortLayer(unsigned short layer);
    int getAccessPortFilterRfDomainAddress(bool* enabled);
    int setAccessPortFilterRfDomainAddress(bool enabled);
    /// Six octets; a port whose address is not six octets long fails with "Invalid Rf Domain
    /// Address format" (0x1000).
    int getAccessPortRfDomainAddress(unsigned char* address);
    int setAccessPortRfDomainAddress(const unsigned char* address);
    /// Six octets; otherwise "Invalid Serial Number format" (0x1000).
    int getAccessPortSerialNumber(unsigned char* serialNumber);
    int setAccessPortSerialNumber(const unsigned char* serialNumber);
    int getMaxApduLength(unsigned int* length);
    /// The bus state of an open USB port (0 unknown, 1 disconnected, 2 connected): the one the
    /// port learnt last, or, with `cached` false, the one the interface reports now. The kind
    /// is tested before the open check, so that no port at all fails with "USB port required".
    int getKnxBusState(bool cached, unsigned int* state);
    int getAccessPortTunnelIndividualAddress(unsigned short* address);
    int setAccessPortTunnelIndividualAddress(unsigned short address);
    int isAccessPortTunnelingSecure(bool* secure);
    /// count: in, the capacity of addresses; out, the entries written. An empty list gives 0
    /// whatever the capacity; a list longer than it fails with 6 and leaves both untouched.
    int getAccessPortAdditionalIndividualAddresses(unsigned short* addresses, unsigned int* count);
    /// The first count entries (none: an empty list) to the interface.
    int setAccessPortAdditionalIndividualAddresses(const unsigned short* addresses, unsigned short count);
    int getAccessPortFilterDestination(bool* enabled);
    int setAccessPortFilterDestination(bool enabled);
    /// The flag of the routing port, open or closed.
    int isAccessPortRoutingSecure(bool* secure);
    /// The open tunnelling port's user id; without a port or with a closed tunnelling port the
    /// pending one, else the default of a new tunnelling port (1). A port of another kind
    /// fails with "Tunneling port required".
    int getAccessPortTunnelUserId(unsigned char* userId);

    // Pending settings: stored while no port is open (otherwise "Access Port is not closed",
    // 0x1000) and joined into every port the facade opens afterwards, whatever its kind. A
    // null text fails with code 1 and stores nothing.

    int setRequestedTunnelIndividualAddress(unsigned short address);
    /// The password, then the user id.
    int setAccessPortTunnelCredentials(unsigned char userId, const char* password);
    int setAccessPortTunnelUserId(unsigned char userId);
    int setAccessPortTunnelAuthenticationCode(const char* code);
    /// The octets the hexadecimal text spells, two characters each from the start (a last
    /// single character is an octet of its own), unchecked; any length, none too.
    int setAccessPortRoutingBackboneKey(const char* key);

    // Local device management of the interface over cEMI (otherwise "Unsupported", 0x1000):
    // property reads and writes and function properties that the interface answers itself,
    // each waiting up to 1000 ms. Instance and property id are cut to 8 bits; a start index
    // above 4095 and more than 15 elements are refused before anything is sent. Only the
    // state read holds portMutex; the others hold their own reference to the port.

    /// dataLength: in, the capacity of data; out, the octets written (0 for an answer
    /// without data). Data longer than the capacity fails with 6, both left untouched.
    int mPropertyValueRead(unsigned short objectType, unsigned short objectInstance, unsigned short propertyId,
                           unsigned char count, unsigned short startIndex, unsigned char* data,
                           unsigned int* dataLength);
    /// status is set to 0 on success and left untouched on failure.
    int mPropertyValueWrite(unsigned short objectType, unsigned short objectInstance, unsigned short propertyId,
                            unsigned char count, unsigned short startIndex, const unsigned char* data,
                            unsigned int dataLength, unsigned char* status);
    /// The return code is written before the size check, so it is there also when the
    /// output does not fit (6).
    int mFunctionPropertyCommand(unsigned short objectType, unsigned short objectInstance,
                                 unsigned short propertyId, const unsigned char* input, unsigned int inputLength,
                                 unsigned char* returnCode, unsigned char* output, unsigned int* outputLength);
    int mFunctionPropertyStateRead(unsigned short objectType, unsigned short objectInstance,
                                   unsigned short propertyId, const unsigned char* input, unsigned int inputLength,
                                   unsigned char* returnCode, unsigned char* output, unsigned int* outputLength);

    // Operations this build does not provide: they take no lock, change nothing and throw.

    /// Poco::Exception "Error: KNXnet/IP and KNX data security are not enabled in this
    /// build", code 9; getDataSec writes nothing.
    [[noreturn]] void setKeyring(int keyring);
    [[noreturn]] void setDataSec(data_sec_t setting);
    [[noreturn]] void getDataSec(data_sec_t* setting);
    /// Do nothing and return TARVO_ERROR_NOT_PROVIDED (9) without a record.
    int setOwnSeqNumber(const unsigned char* sequenceNumber);
    int setDeviceSeqNumber(unsigned short individualAddress, const unsigned char* sequenceNumber);
    /// tarvo::access::UnsupportedPortTypeException (4099) naming the port kind.
    [[noreturn]] void openSerialFT12(const char* device);
    [[noreturn]] void openMinoSerial(const char* device);
    [[noreturn]] void openMinoSerial(const char* device, unsigned int baudRate);
    [[noreturn]] void openElmosE981(const char* device);
    [[noreturn]] void openOnSemiNcn5120(const char* device);
    [[noreturn]] void openSiemensTpUart2(const char* device);

    // Telegram inspection: questions about raw cEMI octets (message code first). They need no
    // facade object, take no lock and keep no state, so they may run on any thread at once,
    // inside the host's callbacks too. The status-shaped ones check their output pointers
    // first, write only on success and return 0 or the recorded code; the predicates never
    // record and answer false for every failure, for transport-layer control telegrams and for
    // octets that do not form a valid telegram.

    /// The first octet, read alone.
    static int getMessageCode(const unsigned char* telegram, unsigned int length, unsigned char* messageCode);
    /// Octets that read but do not validate leave the address unchanged and return 0.
    static int getSrcAddress(const unsigned char* telegram, unsigned int length, unsigned short* address);
    static int getDestAddress(const unsigned char* telegram, unsigned int length, unsigned short* address);
    /// The 10-bit APCI (the data bits of a short APCI left out), 0 for octets that read but do
    /// not validate; a control telegram gives its two TPCI bits shifted left by 8.
    static int getAPCI(const unsigned char* telegram, unsigned int length, unsigned short* apci);
    /// GroupValue_Read, _Response or _Write.
    static bool isGroup(const unsigned char* telegram, unsigned int length);
    static bool isGroupRead(const unsigned char* telegram, unsigned int length);
    static bool isGroupWrite(const unsigned char* telegram, unsigned int length);
    static bool isGroupResponse(const unsigned char* telegram, unsigned int length);
    /// The KNX Data Security service (APCI 0x3F1).
    static bool isDataSec(const unsigned char* telegram, unsigned int length);
    /// The value of a GroupValue_Response or _Write: one octet with the six data bits of the
    /// APCI when it is compressed (NPDU length 1), otherwise NPDU length - 1 payload octets.
    /// dataLength: in the capacity of data, out the octets written. An L_Data.con shorter
    /// than its standard-frame NPDU length above 15 is read with the low four bits of it.
    static int getGroupData(const unsigned char* telegram, unsigned int length, unsigned char* data,
                            unsigned int* dataLength);
    /// Whether the group value travels in the APCI octet (NPDU length 1).
    static int isCompressedGroupData(const unsigned char* telegram, unsigned int length, bool* compressed);
    /// The six octets of the RF medium information of a system-broadcast KNX RF telegram.
    static int getSerialNumber(const unsigned char* telegram, unsigned int length, unsigned char* serialNumber);

private:
    /// What an open or a close leaves for after portMutex, on the thread that took it: the
    /// delivery of the events of the ports it closed and opened (so that a callback may ask
    /// the facade anything meanwhile), then the end of the signal connections of the port it
    /// closed and what the call asked for last (a release ends the callbacks), then the ports
    /// themselves, let go: destroying a port waits for its notification workers, whose
    /// handlers may be waiting for portMutex. Made before the lock is taken; its end does all
    /// of it. Where the delivery cannot be waited for (inside a handler on the worker of a port
    /// it closes, or for a worker whose handler waits for this one), the rest follows the
    /// events on that worker, and the facade stays until then.
    class Handover
    {
    public:
        explicit Handover(const std::shared_ptr<VanticAccess>& facade = nullptr);
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;

        /// The port's close waits for its events here, also for those an earlier close left
        /// on their way, and the port is kept until then.
        void coverClosed(const std::shared_ptr<tarvo::access::KnxPort>& port);
        /// The port's open waits for its events here; the handlers see none of them before
        /// the end of the handover, when the facade holds the port.
        void coverOpened(const std::shared_ptr<tarvo::access::KnxPort>& port);
        /// Takes over the facade's connections, ended after the delivery.
        void takeConnections(VanticAccess& facade);
        /// Runs after the delivery and the end of the connections.
        void then(std::function<void()> last);

    private:
        /// What follows the delivery; done when the last share of it goes.
        struct Rest
        {
            std::vector<std::shared_ptr<tarvo::access::KnxPort>> ports;
            boost::signals2::scoped_connection portPacketConnection;
            boost::signals2::scoped_connection stackPacketConnection;
            boost::signals2::scoped_connection eventConnection;
            std::function<void()> last;
            std::shared_ptr<VanticAccess> facade;
            ~Rest();
        };

        void cover(const std::shared_ptr<tarvo::access::KnxPort>& port, unsigned how);

        std::unique_ptr<Rest> _rest;
        tarvo::connector::DeferredDelivery _delivery;
    };

    /// The common open sequence under portMutex, recorded through the C boundary: `make`
    /// gives the new port, `prepare` applies the kind's settings and connects the signals in
    /// the kind's order, `open` opens it. An open port is closed first, on its own (close()),
    /// so that its events 3 and 4 are delivered before the new port's 1 and 2, which come after
    /// portMutex, before it returns; a port another thread opened in between is closed under
    /// the lock. The port it replaces, and a new port that failed, are let go after that
    /// (Handover).
    template <typename Make, typename Prepare, typename Open>
    int openPort(Make&& make, Prepare&& prepare, Open&& open)
    {
        const int closed = close();
        if (closed != TARVO_OK)
            return closed;
        Handover handover(weak_from_this().lock());
        return VanticBoundary::status([&] {
            Poco::FastMutex::ScopedLock lock(_portMutex);
            closeUnsafe(handover);
            const auto newPort = make();
            handover.coverOpened(newPort);
            newPort->join(_pendingSettings, true);
            prepare(*newPort);
            open(*newPort);
            handover.coverClosed(std::atomic_exchange(&_port, std::shared_ptr<tarvo::access::KnxPort>(newPort)));
        });
    }

    /// Drops a port reference through VanticRetirement: never on one of the port's own
    /// workers.
    static void letGo(std::shared_ptr<tarvo::access::KnxPort> port);

    /// A copy of the port taken without portMutex; it is let go as a replaced port is, since
    /// the facade may have replaced the port meanwhile.
    struct HeldPort
    {
        std::shared_ptr<tarvo::access::KnxPort> port;
        ~HeldPort() { letGo(std::move(port)); }
    };

    /// Runs body() under portMutex, recorded through the C boundary.
    template <typename Body>
    int underPortMutex(Body&& body);

    /// Runs body(port) on the open port under portMutex, recorded through the C boundary.
    template <typename Body>
    int onOpenPort(Body&& body);

    using OutputPointers = std::initializer_list<std::pair<const void*, const char*>>;
    /// TARVO_ERROR_NULL_POINTER for the first null pointer, named.
    static void checkPointers(OutputPointers pointers);
    /// Checks the pointers, then runs body(port) on the open port under portMutex, recorded
    /// through the C boundary.
    template <typename Body>
    int onOpenPort(OutputPointers pointers, Body&& body);
    /// The same without portMutex, through a reference of the facade's own: an open or close
    /// meanwhile cannot free the port under the body.
    template <typename Body>
    int onOpenPortUnlocked(OutputPointers pointers, Body&& body);
    /// Checks the pointers, then runs body(port) under portMutex on whatever port there is
    /// (null when none), recorded through the C boundary.
    template <typename Body>
    int onAnyPort(OutputPointers pointers, Body&& body);
    /// Stores a pending setting under portMutex while no port is open.
    template <typename Store>
    int storePending(Store&& store);
    /// The port as the kind, or tarvo::access::AccessPortException (0x1000) with the text that
    /// names the kind; a null port fails the same way.
    template <typename Kind>
    static Kind& portOfKind(tarvo::access::KnxPort* port, const char* required);

    /// The cEMI local device management of the port; any other protocol or implementation
    /// fails with "Unsupported" (0x1000).
    static std::shared_ptr<tarvo::access::LocalDeviceManagementEmiC> getLocalDeviceManagement(
        tarvo::access::KnxPort& port);
    /// The two function-property services of local device management.
    enum class FunctionPropertyService
    {
        Command,
        StateRead
    };
    /// The exchange of a function-property service on the port, then the return code and the
    /// output into the caller's storage.
    static void functionProperty(tarvo::access::KnxPort& port, FunctionPropertyService service,
                                 unsigned short objectType, unsigned short objectInstance, unsigned short propertyId,
                                 const std::vector<std::uint8_t>& input, unsigned char* returnCode,
                                 unsigned char* output, unsigned int* outputLength);

    /// The value into the telegram by the packing rule, then sendTelegramAndWait.
    template <typename Telegram>
    static void sendGroupValue(tarvo::access::KnxPort& port, Telegram& telegram, unsigned short groupAddress,
                               const unsigned char* value, unsigned int lengthInBits);
    /// The telegram to the destination through the port's layer chain, holding one count of
    /// the port's semaphore for the send.
    static void sendTelegramAndWait(tarvo::access::KnxPort& port, tarvo::knx::AbstractFrame& telegram,
                                    unsigned short destination);

    /// What one readGroupObject call waits for; defined with the call.
    struct GroupObjectWait;
    /// Takes the packet as the answer when it is an L_Data.ind GroupValue_Response to the
    /// awaited group address; runs on the port's notification worker and never fails.
    static void onGroupObjectResponse(const std::shared_ptr<tarvo::connector::Packet>& packet,
                                      GroupObjectWait& wait) noexcept;

    // With portMutex held (the destructor excepted).

    /// Closes the port, if there is one, and hands it and the signal connections to the
    /// handover, which delivers the close's events and then disconnects them.
    void closeUnsafe(Handover& handover);
    /// The port's received packets to onSecPacket, those of its layer chain to onPacket and
    /// its events to onEvent, each replacing its earlier connection.
    void connectSignals(tarvo::access::KnxPort& port);
    void disconnectSignals();

    // The handlers of the port's signals; they run on the notification workers of the port
    // and of its layer chain, each inside a VanticCallbackScope, with the facade held.

    /// A KNX packet of the layer chain to the kind-0 callbacks.
    void onPacket(std::shared_ptr<tarvo::connector::Packet> packet);
    /// A KNX packet of the port with the KNX Data Security APCI to the kind-1 callbacks.
    void onSecPacket(std::shared_ptr<tarvo::connector::Packet> packet);
    void onEvent(unsigned long event);
    /// The telegram to every callback of the kind, in ascending key order, each through its
    /// gate; no lock is held while they run. A telegram without bytes reaches none.
    void callback(const std::vector<unsigned char>& telegram, int kind);
    /// Runs the handler with the facade held, if it still exists; nothing leaves it.
    template <typename Argument>
    static void dispatch(const std::weak_ptr<VanticAccess>& facade, void (VanticAccess::*handler)(Argument),
                         Argument argument) noexcept;

    const int _handle;
    Poco::FastMutex _portMutex;
    Poco::FastMutex _callbackMutex;
    std::shared_ptr<tarvo::access::KnxPort> _port;
    VanticPendingSettings _pendingSettings;
    tarvo::connector::PacketTrace _packetTrace;
    std::map<unsigned int, TelegramCallbackEntry> _telegramCallbacks;
    EventFunction _eventCallback = nullptr;
    void* _eventUserData = nullptr;
    /// The gate of the current event callback.
    std::shared_ptr<tarvo::connector::SlotGate> _eventGate;
    boost::signals2::scoped_connection _stackPacketConnection;
    boost::signals2::scoped_connection _portPacketConnection;
    boost::signals2::scoped_connection _eventConnection;
};

// The common calls of the facade's operations, for every file that defines some of them.

template <typename Body>
int VanticAccess::underPortMutex(Body&& body)
{
    return VanticBoundary::status([&] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        body();
    });
}

template <typename Body>
int VanticAccess::onOpenPort(Body&& body)
{
    return onOpenPort({}, std::forward<Body>(body));
}

template <typename Body>
int VanticAccess::onOpenPort(OutputPointers pointers, Body&& body)
{
    return underPortMutex([&] {
        checkPointers(pointers);
        const auto port = getAccessPort();
        getOpenPort(port);
        body(*port);
    });
}

template <typename Body>
int VanticAccess::onOpenPortUnlocked(OutputPointers pointers, Body&& body)
{
    return VanticBoundary::status([&] {
        checkPointers(pointers);
        const HeldPort held{getAccessPort()};
        getOpenPort(held.port);
        body(*held.port);
    });
}

template <typename Body>
int VanticAccess::onAnyPort(OutputPointers pointers, Body&& body)
{
    return underPortMutex([&] {
        checkPointers(pointers);
        body(getAccessPort());
    });
}

template <typename Store>
int VanticAccess::storePending(Store&& store)
{
    return underPortMutex([&] {
        throwIfOpen(getAccessPort());
        store(_pendingSettings);
    });
}

template <typename Kind>
Kind& VanticAccess::portOfKind(tarvo::access::KnxPort* port, const char* required)
{
    auto* kind = dynamic_cast<Kind*>(port);
    if (kind == nullptr)
        throw tarvo::access::AccessPortException(required);
    return *kind;
}
