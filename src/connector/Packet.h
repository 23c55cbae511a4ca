#pragma once

#include "utility/PropertyCollection.h"

#include <Poco/Timestamp.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>


namespace tarvo::connector {

/// The unit that connectors pass to each other: bytes plus a collection of metadata. Always
/// created and held through std::shared_ptr.
///
/// Subclasses may keep their content in a form of their own and serialise it only when the bytes
/// are asked for (sizeImpl / writeToBufferImpl). That serialisation writes the byte vector, so it
/// must happen before the packet is shared between threads: producers and connectors call
/// serialize() before routing or queueing a packet.
///
/// The metadata keys (timestamp, protocol, connector description) are kept in the packet itself
/// until the property collection is first asked for, and only then written into it, so that a
/// packet on the receive road fills no map. The getters and setters below read and write them
/// either way; the collection always shows them.
class Packet
{
public:
    static const std::string& Timestamp;
    static const std::string& Protocol;
    static const std::string& ConnectorDescription;

    Packet();
    explicit Packet(unsigned long size);
    explicit Packet(const std::vector<uint8_t>& bytes);
    virtual ~Packet();

    /// The number of bytes as the packet would serialise them.
    unsigned long size() const;
    /// The byte vector, first re-serialised through writeToBufferImpl when size() is not 0 and
    /// differs from its length.
    std::vector<uint8_t>& getBuffer();
    const std::vector<uint8_t>& getBuffer() const;
    void setBuffer(const std::vector<uint8_t>& bytes);
    /// Brings the byte vector up to date with the packet's content (the lazy step of
    /// getBuffer). After it, reading the bytes from several threads changes nothing.
    void serialize() const;

    /// Zero-fills the caller's buffer, then writes the packet into it; returns the bytes written.
    /// A null buffer or a capacity of 0 does nothing and returns 0.
    unsigned long writeToBuffer(uint8_t* buffer, unsigned long capacity) const;
    /// Fills the packet from caller memory; a null pointer or a size of 0 does nothing and returns 0.
    unsigned long readFromBuffer(const uint8_t* data, unsigned long size);

    utility::PropertyCollection& getPropertyCollection();
    const utility::PropertyCollection& getPropertyCollection() const;

    /// The process-wide switch that decides whether packets carry their metadata keys.
    static void enableProperties(bool enable);
    static bool arePropertiesEnabled();

    void setTimestamp();
    void setProtocol(const std::string& protocol);
    void setConnectorDescription(const std::string& description);
    Poco::Timestamp getTimestamp() const;
    std::string getProtocol() const;
    std::string getConnectorDescription() const;
    /// True when the packet has no connector description or an empty one.
    bool lacksConnectorDescription() const;

    /// A copy of the metadata with the decoded values written over it.
    utility::PropertyCollection decode() const;

    /// Whether every log dump of the packet hides its bytes whole (utility::HexDump::hidden):
    /// set by its producer before it is routed, on a frame that a stream reader cut out of step
    /// and on what is taken out of such a frame, whose bytes may lie anywhere in what the peer
    /// sent, a key's among them. Decoders and receivers get the bytes unchanged. Off by default.
    void setHiddenInDumps(bool hidden) { hiddenInDumps_ = hidden; }
    bool isHiddenInDumps() const { return hiddenInDumps_; }

    /// Raises a Poco::Exception with the message and code 0.
    [[noreturn]] static void raiseException(const std::string& message);

protected:
    virtual void decodeImpl(utility::PropertyCollection& collection) const;
    virtual unsigned long sizeImpl() const;
    virtual unsigned long readFromBufferImpl(const uint8_t* data, unsigned long size);
    virtual unsigned long writeToBufferImpl(uint8_t* buffer, unsigned long capacity) const;

private:
    // The metadata keys while they are not yet in the collection.
    struct Metadata
    {
        Poco::Timestamp timestamp{0};
        std::string protocol;
        std::string connectorDescription;
        bool hasTimestamp = false;
        bool hasProtocol = false;
        bool hasConnectorDescription = false;
    };

    void initPacketProperties();
    /// Writes the kept metadata into the collection, once.
    void materialise() const;
    /// A metadata key into the kept metadata while the collection is not yet filled, into the
    /// collection afterwards; nothing while packets carry no metadata.
    template <class Value>
    void writeMetadata(const std::string& key, const Value& value, Value Metadata::*field, bool Metadata::*present);
    template <class Value>
    Value readMetadata(const std::string& key, Value Metadata::*field, bool Metadata::*present) const;

    mutable std::vector<uint8_t> bytes_;
    mutable utility::PropertyCollection properties_;
    mutable std::mutex metadataMutex_;
    mutable std::atomic<bool> materialised_{false};
    Metadata pending_;
    bool hiddenInDumps_ = false;

    static std::atomic<bool> useProperties_;
};

} // namespace tarvo::connector
