#pragma once

#include "frame/FrameView.h"

#include <vector>

namespace tarvo::frame::knx {

/// S-A_Data of KNX Data Security: the APCI, the security control field (octet 2, laid out as
/// SCF), a 6-octet sequence number, the secured data and a 4-octet message authentication code
/// that always stays last. Nothing is enciphered or checked here; the octets are carried as they are.
///
/// The "scf" key, setSCF and getSCF carry the security service (bits 2-0) only; an SCF view
/// over octet 2 reads and writes the whole field. A frame of fewer than 13 octets (sized so by
/// hand) has no data, and its authentication-code accessors throw OutOfBoundsException.
///
/// An authentication-only S-A_Data carries its APDU in the clear: key material in it (as the
/// key rules of utility::HexDump find it) reads as zero in the decoded "data" and "frame.data".
class SecureApdu final : public FrameView<SecureApdu>
{
public:
    static constexpr std::uint8_t MacSize = 4;
    static constexpr FieldDescriptor Scf = bits("scf", 2, 2, 3);
    static constexpr FieldDescriptor SeqNr = block("seq_nr", 3, 6);
    static constexpr FieldDescriptor Data = run("data", 9, MacSize);
    static constexpr FieldDescriptor Mac = trailer("message_authentication_code", 9, MacSize);
    static constexpr FieldDescriptor Fields[] = {Scf, SeqNr, Data, Mac};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("SecureApdu", "knx", ApciForm::Long10, 0x3F1, 13, Fields);

    using FrameView::FrameView;

    std::uint8_t getSCF() const { return readField<Scf>(); }
    void setSCF(std::uint8_t service) { writeField<Scf>(service); }
    /// A view of octets 3 to 8.
    Buffer getSeqNr() const { return readBytes<SeqNr>(); }
    /// The first 6 octets of number; BufferTooSmallException (0x7002) when it holds fewer.
    void setSeqNr(const Buffer& number) { writeBytes<SeqNr>(number); }
    /// A copy of the last 4 octets.
    std::vector<std::uint8_t> getMessageAuthenticationCode() const { return readBytes<Mac>().getVector(); }
    /// The first 4 octets of code into the last 4; an empty code changes nothing, 1 to 3 octets
    /// throw BufferTooSmallException (0x7002).
    void setMessageAuthenticationCode(const std::vector<std::uint8_t>& code) { writeBytes<Mac>(Buffer(code)); }
};

} // namespace tarvo::frame::knx
