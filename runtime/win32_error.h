// The Win32 side of the I/O error code: the table of GetLastError() numbers.
#pragma once

#include <cstdint>

namespace rt {

// The I/O error code for a Win32 error number.
uint32_t IoCodeFromWin32Error(uint32_t error);

}  // namespace rt
