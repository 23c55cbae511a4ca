#pragma once

#include "frame/FrameCodec.h"
#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

namespace detail {

constexpr std::size_t AddressSlots = 10;
constexpr const char* IndAddrKeys[AddressSlots] = {"ind_addr1", "ind_addr2", "ind_addr3", "ind_addr4", "ind_addr5",
                                                   "ind_addr6", "ind_addr7", "ind_addr8", "ind_addr9", "ind_addr10"};

/// Individual-address slot 0 to 9 ("ind_addr1" to "ind_addr10").
constexpr FieldDescriptor indAddr(std::size_t slot)
{
    return u16(IndAddrKeys[slot], static_cast<std::uint16_t>(16 + 2 * slot));
}

/// The two counts, the ten address slots and the group mask.
constexpr std::array<FieldDescriptor, 2 + AddressSlots + 1> addressFilterBody()
{
    std::array<FieldDescriptor, 2 + AddressSlots + 1> fields{};
    fields[0] = u16("num_ind_addr", 12);
    fields[1] = u16("num_grp_addr", 14);
    for (std::size_t slot = 0; slot < AddressSlots; ++slot)
        fields[2 + slot] = indAddr(slot);
    fields[2 + AddressSlots] = block("gr_msk", 36, 8192);
    return fields;
}

constexpr std::array<FieldDescriptor, 2 + AddressSlots + 1> AddressFilterBody = addressFilterBody();

} // namespace detail

/// Service 2, the address filter (body length 8216): the numbers of individual and group
/// addresses, ten individual-address slots and a group mask of 8192 octets, one bit per group
/// address. Counts, addresses and mask are carried as given: nothing compares the counts with
/// the slots or the mask, and no bit of the mask is read or set alone.
class SetAddrFilter final : public StackRpcFrame<SetAddrFilter, 2, 0x2018>
{
public:
    static constexpr std::size_t AddressSlots = detail::AddressSlots;
    static constexpr FieldDescriptor NumIndAddr = detail::AddressFilterBody[0];
    static constexpr FieldDescriptor NumGrpAddr = detail::AddressFilterBody[1];
    static constexpr FieldDescriptor GrMsk = detail::AddressFilterBody[2 + AddressSlots];
    static constexpr std::size_t GroupMaskSize = GrMsk.width;
    static constexpr auto Fields = withHeader(detail::AddressFilterBody);
    static constexpr FrameDescriptor Descriptor = describe("SetAddrFilter", Fields);

    using StackRpcFrame::StackRpcFrame;

    void setNumIndAddr(std::uint16_t count) { writeField<NumIndAddr>(count); }
    std::uint16_t getNumIndAddr() const { return readField<NumIndAddr>(); }
    void setNumGrpAddr(std::uint16_t count) { writeField<NumGrpAddr>(count); }
    std::uint16_t getNumGrpAddr() const { return readField<NumGrpAddr>(); }

    void setIndAddr1(std::uint16_t address) { setIndAddr(0, address); }
    std::uint16_t getIndAddr1() const { return getIndAddr(0); }
    void setIndAddr2(std::uint16_t address) { setIndAddr(1, address); }
    std::uint16_t getIndAddr2() const { return getIndAddr(1); }
    void setIndAddr3(std::uint16_t address) { setIndAddr(2, address); }
    std::uint16_t getIndAddr3() const { return getIndAddr(2); }
    void setIndAddr4(std::uint16_t address) { setIndAddr(3, address); }
    std::uint16_t getIndAddr4() const { return getIndAddr(3); }
    void setIndAddr5(std::uint16_t address) { setIndAddr(4, address); }
    std::uint16_t getIndAddr5() const { return getIndAddr(4); }
    void setIndAddr6(std::uint16_t address) { setIndAddr(5, address); }
    std::uint16_t getIndAddr6() const { return getIndAddr(5); }
    void setIndAddr7(std::uint16_t address) { setIndAddr(6, address); }
    std::uint16_t getIndAddr7() const { return getIndAddr(6); }
    void setIndAddr8(std::uint16_t address) { setIndAddr(7, address); }
    std::uint16_t getIndAddr8() const { return getIndAddr(7); }
    void setIndAddr9(std::uint16_t address) { setIndAddr(8, address); }
    std::uint16_t getIndAddr9() const { return getIndAddr(8); }
    void setIndAddr10(std::uint16_t address) { setIndAddr(9, address); }
    std::uint16_t getIndAddr10() const { return getIndAddr(9); }

    /// The first 8192 octets of mask into octets 36 to 8227; BufferTooSmallException (0x7002)
    /// for fewer. The frame keeps its size.
    void setGrMsk(const Buffer& mask) { writeBytes<GrMsk>(mask); }
    /// A view of the 8192 mask octets.
    Buffer getGrMsk() const { return readBytes<GrMsk>(); }

private:
    void setIndAddr(std::size_t slot, std::uint16_t address) { FrameCodec::writeNumber(*this, detail::indAddr(slot), address); }
    std::uint16_t getIndAddr(std::size_t slot) const
    {
        return static_cast<std::uint16_t>(FrameCodec::readNumber(*this, detail::indAddr(slot)));
    }
};

} // namespace tarvo::frame::stack_rpc
