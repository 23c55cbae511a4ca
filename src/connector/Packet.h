#pragma once

#include "utility/PropertyCollection.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Poco {
class Timestamp;
}

namespace tarvo::connector {

/// The unit that connectors pass to each other: bytes plus a collection of metadata. Always
/// created and held through std::shared_ptr.
///
/// Subclasses may keep their content in a form of their own and serialise it only when the bytes
/// are asked for (sizeImpl / writeToBufferImpl). That serialisation writes the byte vector, so it
/// must happen before the packet is shared between threads: producers and connectors call
/// serialize() before routing or queueing a packet.
class Packet
{
public:
    static const std::string Timestamp;
    static const std::string Protocol;
    static const std::string ConnectorDescription;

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

    /// A copy of the metadata with the decoded values written over it.
    utility::PropertyCollection decode() const;

    /// Raises a Poco::Exception with the message and code 0.
    [[noreturn]] static void raiseException(const std::string& message);

protected:
    virtual void decodeImpl(utility::PropertyCollection& collection) const;
    virtual unsigned long sizeImpl() const;
    virtual unsigned long readFromBufferImpl(const uint8_t* data, unsigned long size);
    virtual unsigned long writeToBufferImpl(uint8_t* buffer, unsigned long capacity) const;

private:
    void initPacketProperties();
    void setPropertyIfEnabled(const std::string& key, const Poco::Dynamic::Var& value);

    mutable std::vector<uint8_t> bytes_;
    utility::PropertyCollection properties_;

    static std::atomic<bool> useProperties_;
};

} // namespace tarvo::connector
