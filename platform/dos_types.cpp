/*
 * Converts host times to packed DOS stamps and back by way of local calendar fields; an odd second
 * is lost in packing.
 */
#include "platform/dos_types.h"

namespace vellmora::platform {

DosDateTime PackLocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    const int year = local.tm_year + 1900;
    if (year < 1980) return {0, 1 << 5 | 1};
    // The last stamp is 23:59:58, as 29 two-second steps make 58.
    if (year > 2107) return {23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31};
    return {
        static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
        static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

std::time_t UnpackLocalTime(DosDateTime stamp) {
    std::tm local{};
    local.tm_year = (stamp.date >> 9) + 80;
    local.tm_mon = (stamp.date >> 5 & 15) - 1;
    local.tm_mday = stamp.date & 31;
    local.tm_hour = stamp.time >> 11;
    local.tm_min = stamp.time >> 5 & 63;
    local.tm_sec = (stamp.time & 31) * 2;
    // Lets mktime decide on daylight saving; 0 would put summer stamps an hour off.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace vellmora::platform
