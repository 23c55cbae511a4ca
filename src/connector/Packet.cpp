/*
 * Keeps a packet's bytes and metadata and brings each up to date on demand. For the bytes,
 * getBuffer() goes through serialize(), which lets the virtual size and write methods refill the
 * vector. For the metadata, setters and getters use the pending_ struct under a mutex until
 * materialise() copies it into the property collection. That change is one way: afterwards the
 * collection alone counts.
 */
#include "connector/Packet.h"

#include "utility/Lasting.h"

#include <Poco/Exception.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <cstring>

namespace tarvo::connector {

const std::string& Packet::Timestamp = utility::lastingText("frame.timestamp");
const std::string& Packet::Protocol = utility::lastingText("frame.protocol");
const std::string& Packet::ConnectorDescription = utility::lastingText("frame.connector_description");

std::atomic<bool> Packet::useProperties_{true};

Packet::Packet()
{
    initPacketProperties();
}

Packet::Packet(unsigned long size) : bytes_(size, 0)
{
    initPacketProperties();
}

Packet::Packet(const std::vector<uint8_t>& bytes) : bytes_(bytes)
{
    initPacketProperties();
}

Packet::~Packet() = default;

void Packet::initPacketProperties()
{
    // With properties off the three flags stay false, so the getters throw and materialise() adds
    // no keys.
    if (!useProperties_)
        return;
    pending_.timestamp = Poco::Timestamp();
    pending_.hasTimestamp = true;
    // Protocol and description count as present with empty texts, so their getters return an empty
    // string instead of throwing.
    pending_.hasProtocol = true;
    pending_.hasConnectorDescription = true;
}

void Packet::materialise() const
{
    if (materialised_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(metadataMutex_);
    // Another thread may have filled the collection while this one waited for the mutex. Copying
    // again would overwrite values set in the collection since.
    if (materialised_.load(std::memory_order_relaxed))
        return;
    if (pending_.hasTimestamp)
        properties_.setProperty(Timestamp, pending_.timestamp);
    if (pending_.hasProtocol)
        properties_.setProperty(Protocol, pending_.protocol);
    if (pending_.hasConnectorDescription)
        properties_.setProperty(ConnectorDescription, pending_.connectorDescription);
    // Stored last, with release, so that a thread whose acquire load sees true also sees the
    // filled collection without locking. If a setProperty() throws, the flag stays false and the
    // next call tries again.
    materialised_.store(true, std::memory_order_release);
}

template <class Value>
void Packet::writeMetadata(const std::string& key, const Value& value, Value Metadata::*field, bool Metadata::*present)
{
    if (!useProperties_)
        return;
    if (!materialised_.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(metadataMutex_);
        // Asked again under the mutex, since a value put into pending_ after materialise() has run
        // would never reach the collection.
        if (!materialised_.load(std::memory_order_relaxed))
        {
            pending_.*field = value;
            pending_.*present = true;
            return;
        }
    }
    properties_.setProperty(key, value);
}

template <class Value>
Value Packet::readMetadata(const std::string& key, Value Metadata::*field, bool Metadata::*present) const
{
    if (!materialised_.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(metadataMutex_);
        if (!materialised_.load(std::memory_order_relaxed))
        {
            // The same failure as the collection's for a key it does not hold.
            if (!(pending_.*present))
                throw Poco::NotFoundException(key);
            return pending_.*field;
        }
    }
    return properties_.getProperty(key).extract<Value>();
}

unsigned long Packet::size() const
{
    return sizeImpl();
}

void Packet::serialize() const
{
    const unsigned long wanted = size();
    // Lengths alone decide: 4 stored bytes and a size() of 10 lead to a rewrite, but content that
    // changed at equal length does not. In the base class size() is the vector's own length, so
    // nothing is ever rewritten.
    if (wanted == 0 || wanted == bytes_.size())
        return;
    bytes_.assign(wanted, 0);
    writeToBufferImpl(bytes_.data(), wanted);
}

std::vector<uint8_t>& Packet::getBuffer()
{
    serialize();
    return bytes_;
}

const std::vector<uint8_t>& Packet::getBuffer() const
{
    serialize();
    return bytes_;
}

void Packet::setBuffer(const std::vector<uint8_t>& bytes)
{
    bytes_ = bytes;
}

unsigned long Packet::writeToBuffer(uint8_t* buffer, unsigned long capacity) const
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    // The whole capacity is cleared: a plain packet of 4 bytes in a buffer of 10 leaves the last 6
    // at zero and returns 4.
    std::memset(buffer, 0, capacity);
    return writeToBufferImpl(buffer, capacity);
}

unsigned long Packet::readFromBuffer(const uint8_t* data, unsigned long size)
{
    if (data == nullptr || size == 0)
        return 0;
    return readFromBufferImpl(data, size);
}

unsigned long Packet::sizeImpl() const
{
    return bytes_.size();
}

unsigned long Packet::readFromBufferImpl(const uint8_t* data, unsigned long size)
{
    // The source must not lie inside bytes_ itself, as assign() does not allow a range from its
    // own vector.
    bytes_.assign(data, data + size);
    return size;
}

unsigned long Packet::writeToBufferImpl(uint8_t* buffer, unsigned long capacity) const
{
    // With 4 stored bytes a capacity of 3 throws before anything is copied, so no packet is
    // written in part.
    if (capacity < bytes_.size())
        raiseException("Invalid Buffer");
    std::copy(bytes_.begin(), bytes_.end(), buffer);
    return bytes_.size();
}

utility::PropertyCollection& Packet::getPropertyCollection()
{
    // The caller may change the collection through this reference, so the pending values must be
    // in it first.
    materialise();
    return properties_;
}

const utility::PropertyCollection& Packet::getPropertyCollection() const
{
    materialise();
    return properties_;
}

void Packet::enableProperties(bool enable)
{
    // Existing packets keep the metadata they have, but their setters do nothing while this is
    // off.
    useProperties_ = enable;
}

bool Packet::arePropertiesEnabled()
{
    return useProperties_;
}

void Packet::setTimestamp()
{
    // A default-constructed Poco::Timestamp is the current time, so a repeated call replaces the
    // creation time.
    writeMetadata(Timestamp, Poco::Timestamp(), &Metadata::timestamp, &Metadata::hasTimestamp);
}

void Packet::setProtocol(const std::string& protocol)
{
    writeMetadata(Protocol, protocol, &Metadata::protocol, &Metadata::hasProtocol);
}

void Packet::setConnectorDescription(const std::string& description)
{
    writeMetadata(ConnectorDescription, description, &Metadata::connectorDescription, &Metadata::hasConnectorDescription);
}

Poco::Timestamp Packet::getTimestamp() const
{
    return readMetadata(Timestamp, &Metadata::timestamp, &Metadata::hasTimestamp);
}

std::string Packet::getProtocol() const
{
    return readMetadata(Protocol, &Metadata::protocol, &Metadata::hasProtocol);
}

std::string Packet::getConnectorDescription() const
{
    return readMetadata(ConnectorDescription, &Metadata::connectorDescription, &Metadata::hasConnectorDescription);
}

bool Packet::lacksConnectorDescription() const
{
    if (!materialised_.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(metadataMutex_);
        if (!materialised_.load(std::memory_order_relaxed))
            return !pending_.hasConnectorDescription || pending_.connectorDescription.empty();
    }
    // The empty default makes a missing key count as lacking, where getConnectorDescription()
    // would throw.
    return properties_.getProperty(ConnectorDescription, std::string()).convert<std::string>().empty();
}

utility::PropertyCollection Packet::decode() const
{
    // Although const, this fills the packet's own collection before copying it, and decodeImpl()
    // may serialise the bytes.
    utility::PropertyCollection result(getPropertyCollection());
    decodeImpl(result);
    return result;
}

void Packet::decodeImpl(utility::PropertyCollection& collection) const
{
    // Going through getBuffer() instead of bytes_ gives a subclass with its own content form the
    // chance to serialise first.
    const std::vector<uint8_t>& bytes = getBuffer();
    collection.setProperty("frame.data", bytes);
    collection.setProperty("frame.size", static_cast<uint64_t>(bytes.size()));
}

void Packet::raiseException(const std::string& message)
{
    throw Poco::Exception(message, 0);
}

} // namespace tarvo::connector
