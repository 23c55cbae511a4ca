#pragma once

#include "frame/FrameView.h"

#include <type_traits>

namespace tarvo::frame::knx {

/// The system network parameter read, response and write: an interface object type, a 12-bit
/// property id above four reserved bits (kept by setPID), and a tail from octet 6 with the test
/// info (read, write) or the test info and its result (response).
template <class Derived, bool Response>
class SystemNetworkParameterFrame : public FrameView<Derived>
{
public:
    static constexpr FieldDescriptor ObjectType = u16("object_type", 2);
    static constexpr FieldDescriptor Pid = bits("pid", 4, 7, 12);
    static constexpr FieldDescriptor TestInfo = tail(Response ? "test_info_response" : "test_info", 6);
    static constexpr FieldDescriptor Fields[] = {ObjectType, Pid, TestInfo};
    static constexpr std::size_t MinSize = 6;

    using FrameView<Derived>::FrameView;

    std::uint16_t getObjectType() const { return this->template readField<ObjectType>(); }
    void setObjectType(std::uint16_t type) { this->template writeField<ObjectType>(type); }
    std::uint16_t getPID() const { return this->template readField<Pid>(); }
    void setPID(std::uint16_t pid) { this->template writeField<Pid>(pid); }

    /// A view of octet 6 to the end (read and write).
    template <bool R = Response, std::enable_if_t<!R, int> = 0>
    Buffer getTestInfo() const
    {
        return this->template readBytes<TestInfo>();
    }
    /// Grows the frame when info reaches past its end, never shrinks it (read and write).
    template <bool R = Response, std::enable_if_t<!R, int> = 0>
    void setTestInfo(const Buffer& info)
    {
        this->template writeBytes<TestInfo>(info);
    }
    /// A view of octet 6 to the end (response).
    template <bool R = Response, std::enable_if_t<R, int> = 0>
    Buffer getTestInfoResponse() const
    {
        return this->template readBytes<TestInfo>();
    }
    /// Grows the frame when info reaches past its end, never shrinks it (response).
    template <bool R = Response, std::enable_if_t<R, int> = 0>
    void setTestInfoResponse(const Buffer& info)
    {
        this->template writeBytes<TestInfo>(info);
    }
};

} // namespace tarvo::frame::knx
