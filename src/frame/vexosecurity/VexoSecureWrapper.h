#pragma once

#include "frame/FrameException.h"
#include "frame/FrameView.h"

#include <vector>

namespace tarvo::frame::vexosecurity {

/// The Vexo host-security wrapper: main service (0xC0), a 6-octet sequence counter, the
/// encapsulated data and a 4-octet message authentication code that always stays last. The
/// wrapper is 11 octets plus the data. Nothing is enciphered, checked or counted here.
///
/// A wrapper made shorter than 11 octets (size-and-capacity constructor) has no data: reading
/// the data or the code throws OutOfBoundsException, writing the data makes it 11 octets plus
/// the data, writing the code extends it to 11 octets. Encapsulated data that is a Vexo service
/// frame carrying server items never shows the client key in the decoded and static forms.
class VexoSecureWrapper final : public FrameView<VexoSecureWrapper>
{
public:
    static constexpr std::uint8_t MainServiceCode = 0xC0;
    static constexpr std::size_t CounterSize = 6;
    static constexpr std::uint8_t MacSize = 4;
    static constexpr std::size_t DataOffset = 1 + CounterSize;
    static constexpr std::size_t FixedSize = DataOffset + MacSize;

    static constexpr FieldDescriptor MainService = u8("main_service", 0);
    static constexpr FieldDescriptor SequenceCounter = block("sequence_counter", 1, CounterSize);
    static constexpr FieldDescriptor EncapsulatedData = run("encapsulated_data", DataOffset, MacSize);
    static constexpr FieldDescriptor MessageAuthenticationCode =
        trailer("message_authentication_code", DataOffset, MacSize);
    static constexpr FieldDescriptor Fields[] = {MainService, SequenceCounter, EncapsulatedData,
                                                 MessageAuthenticationCode};
    static constexpr FieldDefault Defaults[] = {{MainService, MainServiceCode}};

    /// The client keys of a service frame in the encapsulated data.
    static utility::HexDump::Ranges keyMaterial(const std::uint8_t* octets, std::size_t size)
    {
        if (size < FixedSize)
            return {};
        return utility::HexDump::vexoKeyMaterial(octets, DataOffset, size - MacSize);
    }

    static constexpr FrameDescriptor Descriptor = withKeyFinder(
        frameDescriptor("VexoSecureWrapper", "vexosecurity", ApciForm::None, 0, FixedSize, Fields, Defaults),
        &keyMaterial);

    using FrameView::FrameView;

    /// 11 zero octets, then fromPropertyCollection.
    explicit VexoSecureWrapper(const utility::PropertyCollection& collection)
        : FrameView(FixedSize, FixedSize)
    {
        fromPropertyCollection(collection);
    }

    void setMainService(std::uint8_t service) { writeField<MainService>(service); }
    std::uint8_t getMainService() const { return readField<MainService>(); }

    /// The first 6 octets of counter into octets 1-6; an empty counter changes nothing, 1 to 5
    /// octets throw BufferTooSmallException (0x7002).
    void setSequenceCounter(const std::vector<std::uint8_t>& counter)
    {
        if (!counter.empty())
            writeBytes<SequenceCounter>(Buffer(counter));
    }
    std::vector<std::uint8_t> getSequenceCounter() const { return readBytes<SequenceCounter>().getVector(); }

    /// Makes the data exactly as long as data, the code moved along behind it; the room grows
    /// where it must. A wrapper under 11 octets counts as one without data.
    void setEncapsulatedData(const Buffer& data) { writeBytes<EncapsulatedData>(data); }
    /// A view of the octets between counter and code; OutOfBoundsException (0x7001) in a wrapper
    /// under 11 octets.
    Buffer getEncapsulatedData() const
    {
        checkRoomForCode();
        return readBytes<EncapsulatedData>();
    }

    /// The first 4 octets of code into the last 4; an empty code changes nothing, 1 to 3 octets
    /// throw BufferTooSmallException (0x7002).
    void setMessageAuthenticationCode(const std::vector<std::uint8_t>& code)
    {
        if (code.size() >= MacSize && getSize() < FixedSize)
        {
            // The code's place in a short wrapper is right behind the counter.
            setBuffer(DataOffset, MacSize, Buffer(code));
            return;
        }
        writeBytes<MessageAuthenticationCode>(Buffer(code));
    }
    std::vector<std::uint8_t> getMessageAuthenticationCode() const
    {
        return readBytes<MessageAuthenticationCode>().getVector();
    }

    /// Reads "main_service", "sequence_counter", "encapsulated_data" and
    /// "message_authentication_code" in this order through the setters; the first failure leaves
    /// with its exception, the fields set before it keep their values.
    void fromPropertyCollection(const utility::PropertyCollection& collection);

private:
    void checkRoomForCode() const
    {
        if (getSize() < FixedSize)
            throw OutOfBoundsException(FrameErrorOutOfBounds);
    }
};

} // namespace tarvo::frame::vexosecurity
