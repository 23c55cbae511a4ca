#pragma once

#include "frame/FrameView.h"

#include <type_traits>

namespace tarvo::frame::knx {

/// The media of the domain-address services: powerline (a 16-bit domain address), radio
/// (a 6-octet domain address) and KNXnet/IP (a 32-bit multicast address).
enum class DomainMedium : std::uint8_t
{
    Pl,
    Rf,
    Ip
};

/// The domain-address frames. The classes of one service and APCI differ by medium, each
/// with the medium's address at octet At (2 in the write and response, 8 behind the serial
/// number), so a reader tells them apart by the size of the APDU. The IP serial number
/// response adds the routing security version and the backbone key, a key in the clear that
/// no decoded or static form shows.
template <class Derived, DomainMedium Medium, std::uint16_t At>
class DomainAddressFrame : public FrameView<Derived>
{
public:
    static constexpr FieldDescriptor SerialNumber = block("serial_number", 2, 6);
    static constexpr FieldDescriptor DomainAddress =
        Medium == DomainMedium::Rf ? block("domain_address", At, 6) : u16("domain_address", At);
    static constexpr FieldDescriptor MulticastAddress = bits("multicast_address", At, 7, 32);
    static constexpr FieldDescriptor RoutingSecurityVersion = u8("routing_security_version", At + 4);
    static constexpr FieldDescriptor BackboneKey = secretBlock("backbone_key", At + 5, 16);
    /// The medium's address: the domain address, or the multicast address over KNXnet/IP.
    static constexpr FieldDescriptor MediumAddress = Medium == DomainMedium::Ip ? MulticastAddress : DomainAddress;
    static constexpr FieldDescriptor AddressFields[] = {MediumAddress};
    static constexpr FieldDescriptor SerialAddressFields[] = {SerialNumber, MediumAddress};
    static constexpr FieldDescriptor IpResponseFields[] = {SerialNumber, MulticastAddress, RoutingSecurityVersion,
                                                           BackboneKey};
    /// The size that ends with the medium's address.
    static constexpr std::size_t MinSize = At + (Medium == DomainMedium::Rf ? 6u : Medium == DomainMedium::Ip ? 4u : 2u);

    using FrameView<Derived>::FrameView;
};

/// The domain address of a Pl class (unsigned 16-bit) or of an Rf class (a view of its 6 octets).
template <class Base>
class DomainAddressAccess : public Base
{
    static constexpr bool Octets = Base::DomainAddress.isBytes();
    using Value = std::conditional_t<Octets, Buffer, std::uint16_t>;
    using Argument = std::conditional_t<Octets, const Buffer&, std::uint16_t>;

public:
    using Base::Base;

    Value getDomainAddress() const
    {
        if constexpr (Octets)
            return this->template readBytes<Base::DomainAddress>();
        else
            return this->template readField<Base::DomainAddress>();
    }
    /// An Rf address takes the first 6 octets; BufferTooSmallException (0x7002) for fewer.
    void setDomainAddress(Argument address)
    {
        if constexpr (Octets)
            this->template writeBytes<Base::DomainAddress>(address);
        else
            this->template writeField<Base::DomainAddress>(address);
    }
};

template <class Base>
class SerialNumberAccess : public Base
{
public:
    using Base::Base;
    /// A view of octets 2 to 7.
    Buffer getSerialNumber() const { return this->template readBytes<Base::SerialNumber>(); }
    /// The first 6 octets of serial; BufferTooSmallException (0x7002) when it holds fewer.
    void setSerialNumber(const Buffer& serial) { this->template writeBytes<Base::SerialNumber>(serial); }
};

/// The multicast address of the KNXnet/IP classes, its first octet the IPv4 address's first.
template <class Base>
class MulticastAddressAccess : public Base
{
public:
    using Base::Base;
    std::uint32_t getMulticastAddress() const { return this->template readField<Base::MulticastAddress>(); }
    void setMulticastAddress(std::uint32_t address) { this->template writeField<Base::MulticastAddress>(address); }
};

} // namespace tarvo::frame::knx
