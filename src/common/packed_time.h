// The framework's packed 64-bit time: second in bits 0-5, minute 6-11,
// hour 12-16, day-1 17-21, month-1 22-25, year from bit 26 up.
// Never do arithmetic on packed values: convert first.
#pragma once

#include "date_value.h"

#include <cstdint>

namespace kantira {

std::uint64_t packTime(const CalendarTime& t);
CalendarTime unpackTime(std::uint64_t packed);

std::uint64_t dateValueToPackedTime(double value);
double packedTimeToDateValue(std::uint64_t packed);

// Year stored in a packed time (what "x >> 6+6+5+5+4 & 4095" computes in SQL).
inline int packedYear(std::uint64_t packed) { return int((packed >> 26) & 4095); }

} // namespace kantira
