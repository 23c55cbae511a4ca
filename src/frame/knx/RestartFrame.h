#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The erase codes of a master reset that a decoded RestartType1 lists beside its erase code.
/// Code 0 has no entry. The texts are shown to users as they stand.
inline constexpr EnumEntry RestartEraseCodes[] = {
    {"(1) Confirmed Restart", "1"},          {"(2) Factory Reset", "2"},   {"(3) Reset Individual Address", "3"},
    {"(4) Reset Application Programm", "4"}, {"(5) Reset Parameter", "5"}, {"(6) Reset Links", "6"},
    {"(7) Factory Reset without IA", "7"}};
inline constexpr EnumMeta RestartEraseCodeMeta{RestartEraseCodes, 7};

/// The restart frames: one short APCI (14) for the basic restart, the master reset and its answer,
/// told apart by length and by the response bit. Octet 1 keeps the response flag in bit 5 and the
/// restart type in bit 0 beside the APCI; bits 4-1 belong to no field. A master reset carries an
/// erase code and a channel, its answer an error code and a process time.
template <class Derived>
class RestartFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Response = bits("response", 1, 5, 1);
    static constexpr FieldSpec RestartType = bits("restart_type", 1, 0, 1);
    static constexpr FieldSpec EraseCode = withEnum(u8("erase_code", 2), RestartEraseCodeMeta);
    static constexpr FieldSpec ChannelNumber = u8("channel_number", 3);
    static constexpr FieldSpec ErrorCode = u8("error_code", 2);
    static constexpr FieldSpec ProcessTime = u16("process_time", 3);
    static constexpr FieldSpec Type0Fields[] = {Response, RestartType};
    static constexpr FieldSpec Type1Fields[] = {Response, RestartType, EraseCode, ChannelNumber};
    static constexpr FieldSpec Type1ResponseFields[] = {Response, RestartType, ErrorCode, ProcessTime};
    static constexpr FieldDefault Type0Defaults[] = {{Response, 0}, {RestartType, 0}};
    static constexpr FieldDefault Type1Defaults[] = {{Response, 0}, {RestartType, 1}};
    static constexpr FieldDefault Type1ResponseDefaults[] = {{Response, 1}, {RestartType, 1}};
    static constexpr std::uint16_t Apci = 14;

    using FrameView<Derived>::FrameView;

    std::uint8_t getResponse() const { return this->template readField<Response>(); }
    void setResponse(std::uint8_t response) { this->template writeField<Response>(response); }
    std::uint8_t getRestartType() const { return this->template readField<RestartType>(); }
    void setRestartType(std::uint8_t type) { this->template writeField<RestartType>(type); }
};

} // namespace tarvo::frame::knx
