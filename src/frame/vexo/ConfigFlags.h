#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::vexo {

/// The configuration octet of a Vexo datapoint: transmit priority in bits 7-6, then the
/// switches datapoint communication, read from bus, write from bus, read on init, transmit to
/// bus and update on response in bits 5 to 0. Setters change only their own bits; a switch takes
/// the lowest bit of its argument, the priority the lowest two. Further octets are ignored.
class ConfigFlags final : public FrameView<ConfigFlags>
{
public:
    static constexpr EnumEntry PriorityTexts[] = {
        {"System Priority", "0"}, {"Alarm Priority", "1"}, {"High Priority", "2"}, {"Low Priority", "3"}};
    static constexpr EnumMeta PriorityMeta{PriorityTexts, 4};

    static constexpr FieldDescriptor TransmitPriority = withEnum(bits("transmit_priority", 0, 7, 2), PriorityMeta);
    static constexpr FieldDescriptor DatapointCommunication = bits("datapoint_communication", 0, 5, 1);
    static constexpr FieldDescriptor ReadFromBus = bits("read_from_bus", 0, 4, 1);
    static constexpr FieldDescriptor WriteFromBus = bits("write_from_bus", 0, 3, 1);
    static constexpr FieldDescriptor ReadOnInit = bits("read_on_init", 0, 2, 1);
    static constexpr FieldDescriptor TransmitToBus = bits("transmit_to_bus", 0, 1, 1);
    static constexpr FieldDescriptor UpdateOnResponse = bits("update_on_response", 0, 0, 1);
    static constexpr FieldDescriptor Fields[] = {TransmitPriority, DatapointCommunication, ReadFromBus, WriteFromBus,
                                                 ReadOnInit,       TransmitToBus,          UpdateOnResponse};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("ConfigFlags", "vexo", ApciForm::None, 0, 1, Fields);

    using FrameView::FrameView;

    void setTransmitPriority(std::uint8_t priority) { writeField<TransmitPriority>(priority); }
    std::uint8_t getTransmitPriority() const { return readField<TransmitPriority>(); }
    void setDatapointCommunication(std::uint8_t on) { writeField<DatapointCommunication>(on); }
    std::uint8_t getDatapointCommunication() const { return readField<DatapointCommunication>(); }
    void setReadFromBus(std::uint8_t on) { writeField<ReadFromBus>(on); }
    std::uint8_t getReadFromBus() const { return readField<ReadFromBus>(); }
    void setWriteFromBus(std::uint8_t on) { writeField<WriteFromBus>(on); }
    std::uint8_t getWriteFromBus() const { return readField<WriteFromBus>(); }
    void setReadOnInit(std::uint8_t on) { writeField<ReadOnInit>(on); }
    std::uint8_t getReadOnInit() const { return readField<ReadOnInit>(); }
    void setTransmitToBus(std::uint8_t on) { writeField<TransmitToBus>(on); }
    std::uint8_t getTransmitToBus() const { return readField<TransmitToBus>(); }
    void setUpdateOnResponse(std::uint8_t on) { writeField<UpdateOnResponse>(on); }
    std::uint8_t getUpdateOnResponse() const { return readField<UpdateOnResponse>(); }
};

} // namespace tarvo::frame::vexo
