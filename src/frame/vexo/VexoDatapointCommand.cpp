/*
 * Turns a command octet into its name by looking it up in a constant table, with one fallback text
 * for codes without a row.
 */
#include "frame/vexo/VexoDatapointCommand.h"

#include "knx/CodeTable.h"

namespace tarvo::frame::vexo {

namespace {

constexpr knx::CodeName Commands[] = {
    {0, "NoCommand"},
    {1, "SetNewValue"},
    {2, "SendValueOnBus"},
    {3, "SetNewValueAndSendOnBus"},
    {4, "ReadNewValueViaBus"},
    {5, "ClearTransmissionState"},
};
TARVO_KNX_ASCENDING_TABLE(Commands);

} // namespace

std::string VexoDatapointCommand::getDescription(unsigned char command)
{
    return knx::CodeTable::text(Commands, command, "Unknown");
}

} // namespace tarvo::frame::vexo
