#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The network parameter frames: an interface object type, a property id and a tail
/// from octet 5 (test info in the read and the write, its answer in the response).
template <class Derived>
class NetworkParameterFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec ObjectType = u16("object_type", 2);
    static constexpr FieldSpec Pid = u8("pid", 4);
    static constexpr FieldSpec TestInfo = tail("test_info", 5);
    static constexpr FieldSpec TestInfoResponse = tail("test_info_response", 5);
    static constexpr FieldSpec RequestFields[] = {ObjectType, Pid, TestInfo};
    static constexpr FieldSpec ResponseFields[] = {ObjectType, Pid, TestInfoResponse};
    static constexpr std::size_t MinSize = 5;

    using FrameView<Derived>::FrameView;

    std::uint16_t getObjectType() const { return this->template readField<ObjectType>(); }
    void setObjectType(std::uint16_t type) { this->template writeField<ObjectType>(type); }
    std::uint8_t getPID() const { return this->template readField<Pid>(); }
    void setPID(std::uint8_t pid) { this->template writeField<Pid>(pid); }
};

} // namespace tarvo::frame::knx
