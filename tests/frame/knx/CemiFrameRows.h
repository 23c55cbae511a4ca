#pragma once

#include "support/FrameConformance.h"

#include <vector>

namespace tarvo::test {

/// One conformance row per frame class of the cEMI frame family (control fields, generic
/// message, NPDU and TPDU, the generic APCI views, the Data Security container, the domain
/// address and system network parameter APDUs), in one table.
std::vector<FrameRow> cemiFrameRows();

/// The row of that class; fails the calling test (and returns nullptr) when there is none.
const FrameRow* cemiFrameRow(const std::vector<FrameRow>& rows, const std::string& name);

} // namespace tarvo::test
