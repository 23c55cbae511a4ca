#pragma once

#include "support/FrameConformance.h"

#include <vector>

namespace tarvo::test {

/// One conformance row per frame class of the group, address, memory, network, restart, router
/// and manufacturer APDUs, in one table.
std::vector<FrameRow> applicationFrameRows();

} // namespace tarvo::test
