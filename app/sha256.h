#pragma once

// SHA-256 (FIPS 180-4), for the journal of the backups: the digest of what an installation wrote.

#include <string>
#include <string_view>

namespace vellmora::app {

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(std::string_view bytes);

}  // namespace vellmora::app
