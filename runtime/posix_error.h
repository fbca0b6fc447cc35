// The POSIX side of the I/O error code: the table of errno values.
#pragma once

#include <cstdint>

namespace rt {

// The I/O error code for an errno value.
[[nodiscard]] uint32_t IoCodeFromErrno(int error);

}  // namespace rt
