#pragma once

#include "frame/vexo/VexoItem.h"

namespace tarvo::frame::vexo {

/// A server item: id (VexoServerItem), the data's length and the data from octet 3 on. The
/// length octet is an ordinary field: setData grows the item, never shrinks it, and leaves the
/// length as it is. The data of the client key (id 54) is a secret: "********" in the decoded and
/// static forms and zeroed in "frame.data"; its length stays visible.
class ServerItem final : public VexoItem<ServerItem>
{
public:
    static constexpr std::uint16_t ClientKey = 54;

    static constexpr FieldDescriptor DataLength = u8("data_length", 2);
    static constexpr FieldDescriptor Data = tail("data", 3);
    static constexpr FieldDescriptor Fields[] = {Id, DataLength, Data};
    static constexpr FrameDescriptor Descriptor = withSecretWhile(
        frameDescriptor("ServerItem", "vexo", ApciForm::None, 0, 3, Fields), 2, 0, ClientKey);

    using VexoItem::VexoItem;

    void setDataLength(std::uint8_t length) { writeField<DataLength>(length); }
    std::uint8_t getDataLength() const { return readField<DataLength>(); }
};

} // namespace tarvo::frame::vexo
