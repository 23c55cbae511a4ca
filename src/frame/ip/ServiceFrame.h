#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/StructureWalk.h"
#include "frame/ip/CRD.h"
#include "frame/ip/CRI.h"
#include "frame/ip/ConnectionHeader.h"
#include "frame/ip/DIB.h"
#include "frame/ip/HPAI.h"
#include "frame/ip/IPHeader.h"
#include "frame/ip/ServiceFamily.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame::ip {

/// "frame.protocol" of the service frames.
inline constexpr const char* ServiceProtocol = "KNXnet/IP";

/// Where a part of a body lies: behind `skipped` structures that follow one another from the
/// octet `offset` octets past the body index, each as long as its length octet says.
struct BodyPlace
{
    std::uint8_t offset;
    std::uint8_t skipped;
};

/// What an entry of a service frame's body is.
enum class EntryKind : std::uint8_t
{
    Octet,            ///< a one-octet value ahead of the structures
    Hpai,             ///< an HPAI
    Dib,              ///< a DIB
    Cri,              ///< a CRI
    Crd,              ///< a CRD
    ConnectionHeader, ///< a ConnectionHeader
    Data,             ///< every octet from its place to the end of the frame (a cEMI message)
    NotSupported      ///< a part that is located but never read
};

/// One part of a service frame's body: the key of its property form, its kind and its place.
struct BodyEntry
{
    const char* key;
    EntryKind kind;
    BodyPlace place;
};

/// What a default-constructed service frame holds behind its header.
enum class DefaultBody : std::uint8_t
{
    None,             ///< nothing
    ChannelOctets,    ///< two zero octets (a channel id and the octet behind it)
    ConnectionHeader  ///< a default ConnectionHeader, 04 00 00 00
};

/// Everything the shared mechanism needs to know about one service frame class.
struct ServiceDescriptor
{
    const char* name; ///< "frame.name": the class name
    std::uint16_t serviceType;
    DefaultBody defaultBody;
    const BodyEntry* entries; ///< in the order of the property form
    std::size_t entryCount;

    /// The entry of the carried cEMI message, null for a frame that carries none.
    constexpr const BodyEntry* dataEntry() const
    {
        for (std::size_t i = 0; i < entryCount; ++i)
            if (entries[i].kind == EntryKind::Data)
                return &entries[i];
        return nullptr;
    }
};

template <std::size_t N>
constexpr ServiceDescriptor serviceDescriptor(const char* name, std::uint16_t serviceType, DefaultBody body,
                                              const BodyEntry (&entries)[N])
{
    return ServiceDescriptor{name, serviceType, body, entries, N};
}

/// One KNXnet/IP frame of the decode-only model: the IP header, then the body from the body
/// index (the header size in octet 0) to the end. No part of a body lies at a fixed offset:
/// every structure begins where the one before it ends by its length octet, read afresh through
/// the checked walk at every access, so a length octet at or past the end of the frame throws
/// OutOfBoundsException and nothing is read past the frame.
///
/// A frame over caller octets with the copy flag false views them, and must not outlive them;
/// so must every structure a getter hands out with the copy flag false. Beyond its octets a
/// frame keeps its accepted protocol versions and the last error of its service checks.
class ServiceFrame : public AbstractProtocolFrame
{
public:
    /// The last errors of the service checks: the KNXnet/IP error codes of the same meaning.
    enum LastError : std::uint8_t
    {
        NoError = 0x00,
        HostProtocolTypeNotSupported = 0x01,
        ConnectionTypeNotSupported = 0x22,
        ConnectionOptionNotSupported = 0x23, ///< a CRI of the wrong length
        TunnellingLayerNotSupported = 0x29
    };
    /// The most octets a frame can hold: the total length is a 16-bit field.
    static constexpr std::size_t MaxSize = 0xFFFF;

    /// The caller's octets, copied (copy true) or viewed; any length, 0 included.
    ServiceFrame(std::uint8_t* data, std::size_t length, bool copy);
    /// An owning frame with room for 256 octets: a default header (header size 6, version 0x10)
    /// of the service type and total length 6.
    explicit ServiceFrame(std::uint16_t serviceType);
    ~ServiceFrame() override;

    /// Header size 6, the protocol version 0x10 (or one of the accepted versions once a list is
    /// set), the total length equal to the frame's size, then isValidImpl(). Never throws:
    /// whatever throws on the way makes it false. The last error is written by isValidImpl() only.
    bool isValid() const final;
    /// The checks of the service type (true for a plain service frame). Throws what reading the
    /// structures throws.
    virtual bool isValidImpl() const;
    std::uint8_t getLastError() const { return _lastError; }
    void setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions);

    /// An IPHeader over the first (octet 0) octets. OutOfBoundsException when the frame is
    /// shorter, BufferTooSmallException when octet 0 is below 6.
    IPHeader getHeader(bool copy) const;
    std::uint8_t getHeaderSize() const;
    /// The body index: the header size.
    unsigned getMessageBodyIndex() const;
    /// The frame's size less the header size.
    std::uint32_t getMessageBodySize() const;
    /// The octet at the body index; OutOfBoundsException when the frame has none there.
    const std::uint8_t* messageBody() const;
    /// The octet that structure points at: the length octet of the structure that begins there
    /// (for example at messageBody()). OutOfBoundsException, as for the index, when the pointer
    /// is null or points outside the frame's octets (at their end, or into other memory).
    std::uint8_t structureLength(const std::uint8_t* structure) const;
    /// The length octet of the structure at index; OutOfBoundsException when index is at or past
    /// the end.
    std::uint8_t structureLength(unsigned index) const;

    // The structure at index, over exactly as many octets as its length octet says.
    // OutOfBoundsException when the length octet or the structure reaches past the end of the
    // frame, BufferTooSmallException when the length is below the structure's fixed size.
    HPAI hpai(unsigned index, bool copy) const { return structure<HPAI>(index, copy); }
    DIB dib(unsigned index, bool copy) const { return structure<DIB>(index, copy); }
    CRI cri(unsigned index, bool copy) const { return structure<CRI>(index, copy); }
    CRD crd(unsigned index, bool copy) const { return structure<CRD>(index, copy); }
    ConnectionHeader connectionHeader(unsigned index, bool copy) const
    {
        return structure<ConnectionHeader>(index, copy);
    }

    /// Writes all octets of the structure at index in place, growing the frame when they reach
    /// past its end (never shrinking it, never moving the octets behind), then updateFrameSize().
    /// Poco::RangeException, before anything is written, when the frame would exceed 65535
    /// octets; OutOfBoundsException for an index past the end.
    void setStructure(unsigned index, const Buffer& structure);
    /// setStructure at index 0.
    void setHeader(const IPHeader& header);
    /// setStructure at the end of the frame.
    void append(const Buffer& octets);
    /// The frame's size (its low 16 bits) into the header's total length.
    void updateFrameSize();
    /// True when the header holds 4 octets and its structure length octet is 4.
    static bool validateConnectionHeader(const ConnectionHeader& header);

    /// "frame.data" (key material of a carried cEMI message zeroed), "frame.size",
    /// "frame.protocol" "KNXnet/IP", "frame.name" "ServiceFrame", then the header's keys under
    /// "header." ("header" "---" when it cannot be read).
    void toPropertyCollection(utility::PropertyCollection& collection) const override;

protected:
    /// The octet index of a place in this frame's body, read through the checked walk.
    unsigned indexOf(BodyPlace place) const;

    template <class S>
    S structure(unsigned index, bool copy) const
    {
        Buffer octets = StructureWalk::at(*this, index);
        return S(octets.getPointer(), octets.getSize(), copy ? Buffer::Copy : Buffer::Reference);
    }

    /// The octets from index to the end, copied or viewed; empty when the frame ends there,
    /// OutOfBoundsException for an index past the end.
    Buffer tailFrom(unsigned index, bool copy) const;

    /// A SupportedServicesDIB of the families' octets at index. Poco::RangeException, before
    /// anything is written, when they are more than its 8-bit structure length can count.
    void setServiceFamilies(unsigned index, const std::vector<ServiceFamily>& families);

    /// The initial body of a default-constructed frame.
    void appendDefaultBody(DefaultBody body);

    /// The property form of a service frame as its descriptor declares it: the carried cEMI
    /// message's own keys (left out when it cannot be rendered), the frame keys, the header, and
    /// each entry ("---" for one that cannot be read).
    void render(utility::PropertyCollection& collection, const ServiceDescriptor& descriptor) const;

    /// The service checks of the service type (the one table of the fourteen service frames).
    bool followsServiceRules(std::uint16_t serviceType) const;

private:
    /// One entry of the property form; what reading the entry throws goes through.
    bool renderEntry(utility::PropertyCollection& collection, const BodyEntry& entry) const;
    /// One check of a service frame; sets the last error where the check says.
    bool endpointRule(unsigned index) const;
    bool connectionRequestRule(unsigned index) const;

    mutable std::uint8_t _lastError = NoError;
    std::vector<std::uint8_t> _acceptedVersions;
};

/// The four hooks that every service frame class takes from its descriptor: the constructor over
/// octets, the default constructor (header of the service type and the default body), the
/// property form and the service checks.
template <class Derived>
class ServiceFrameOf : public ServiceFrame
{
public:
    ServiceFrameOf(std::uint8_t* data, std::size_t length, bool copy)
        : ServiceFrame(data, length, copy)
    {
    }

    ServiceFrameOf()
        : ServiceFrame(Derived::Descriptor.serviceType)
    {
        appendDefaultBody(Derived::Descriptor.defaultBody);
    }

    void toPropertyCollection(utility::PropertyCollection& collection) const override
    {
        render(collection, Derived::Descriptor);
    }

    bool isValidImpl() const override { return followsServiceRules(Derived::Descriptor.serviceType); }
};

} // namespace tarvo::frame::ip
