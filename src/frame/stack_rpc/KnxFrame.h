#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"
#include "utility/HexDump.h"

namespace tarvo::frame::stack_rpc {

/// Service 4: one KNX telegram, a telegram-length octet and the telegram's octets to the end of
/// the frame, not interpreted. The telegram and body lengths are the caller's to keep: setFrame
/// changes neither. Key material of the telegram (as HexDump finds it in a cEMI message) shows
/// zeroed in the decoded and static forms ("frame" and "frame.data").
class KnxFrame final : public StackRpcFrame<KnxFrame, 4, 1>
{
public:
    static constexpr FieldDescriptor TelegramLength = u8("telegram_length", HeaderSize);
    static constexpr FieldDescriptor Telegram = tail("frame", HeaderSize + 1);
    static constexpr auto Fields = withHeader({TelegramLength, Telegram});

    /// The key material of the telegram behind the telegram length.
    static utility::HexDump::Ranges keyMaterial(const std::uint8_t* octets, std::size_t size)
    {
        return utility::HexDump::keyMaterial(octets, Telegram.octet, size);
    }

    static constexpr FrameDescriptor Descriptor = withKeyFinder(describe("KnxFrame", Fields), &keyMaterial);

    using StackRpcFrame::StackRpcFrame;

    void setTelegramLength(std::uint8_t length) { writeField<TelegramLength>(length); }
    std::uint8_t getTelegramLength() const { return readField<TelegramLength>(); }
    /// Writes the telegram from octet 13 on: grows the frame, never shrinks it.
    void setFrame(const Buffer& telegram) { writeBytes<Telegram>(telegram); }
    /// A view of octets 13 to the end, whatever the telegram length says.
    Buffer getFrame() const { return readBytes<Telegram>(); }
};

} // namespace tarvo::frame::stack_rpc
