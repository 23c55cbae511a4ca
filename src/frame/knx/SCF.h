/*
 * Splits one octet into four bit fields and gives each a getter and setter that go through its
 * descriptor. The fields are 1, 3, 1 and 3 bits wide and fill the octet without gap or overlap.
 * Tool access 1 with algorithm 1 and the rest 0, for example, is binary 1001 0000, or 0x90.
 */
#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The security control field of KNX Data Security: tool access, security algorithm
/// (0 authentication only, 1 authentication and encryption), system broadcast and the
/// security service (0 S-A_Data). A new field is 0x00.
class SCF final : public FrameView<SCF>
{
public:
    static constexpr FieldDescriptor ToolAccess = bits("tool_access", 0, 7, 1);
    // Bits 6 to 4: the descriptor names the highest bit and then the width, so the field can hold
    // 0 to 7, more than the two algorithms named above.
    static constexpr FieldDescriptor SecurityAlgorithmIdentifier = bits("security_algorithm_identifier", 0, 6, 3);
    static constexpr FieldDescriptor SystemBroadcastFlag = bits("system_broadcast_flag", 0, 3, 1);
    static constexpr FieldDescriptor SecurityApplicationLayerService = bits("security_application_layer_service", 0, 2, 3);
    static constexpr FieldDescriptor Fields[] = {ToolAccess, SecurityAlgorithmIdentifier, SystemBroadcastFlag,
                                                 SecurityApplicationLayerService};
    // There is no APCI in front, hence ApciForm::None and fields at octet 0. To reach this field
    // inside a SecureApdu, the view has to start at octet 2 of that frame.
    static constexpr FrameDescriptor Descriptor = frameDescriptor("SCF", "knx", ApciForm::None, 0, 1, Fields);

    using FrameView::FrameView;

    std::uint8_t getToolAccess() const { return readField<ToolAccess>(); }
    void setToolAccess(std::uint8_t flag) { writeField<ToolAccess>(flag); }
    std::uint8_t getSecurityAlgorithmIdentifier() const { return readField<SecurityAlgorithmIdentifier>(); }
    void setSecurityAlgorithmIdentifier(std::uint8_t id) { writeField<SecurityAlgorithmIdentifier>(id); }
    std::uint8_t getSystemBroadcastFlag() const { return readField<SystemBroadcastFlag>(); }
    void setSystemBroadcastFlag(std::uint8_t flag) { writeField<SystemBroadcastFlag>(flag); }
    std::uint8_t getSecurityApplicationLayerService() const { return readField<SecurityApplicationLayerService>(); }
    void setSecurityApplicationLayerService(std::uint8_t service) { writeField<SecurityApplicationLayerService>(service); }
};

} // namespace tarvo::frame::knx
