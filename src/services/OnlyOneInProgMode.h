#pragma once

#include <cstddef>

namespace tarvo::services {

/// The check of the programming-mode writes before they write: their programming-mode read got
/// `answers` answers (answers are counted, not distinct addresses), and exactly one may have
/// come; none is NoDeviceInProgModeException (8201), more than one
/// MoreDevicesInProgModeException (8202).
void requireOnlyOneDeviceInProgMode(std::size_t answers);

} // namespace tarvo::services
