#pragma once
// Bytes written as hexadecimal digits: a digest's lower-case hex (checksums, hashed names),
// and one byte percent-encoded in URLs the way browsers spell it ("%2F", upper case).

#include <cstddef>
#include <span>
#include <string>

namespace zarvel {

// Two lower-case hex digits per byte, in order: {0x01, 0xAB} gives "01ab".
[[nodiscard]] std::string HexDigest(std::span<const unsigned char> bytes);

// Appends "%" and the byte's two upper-case hex digits.
void AppendPercentEncodedByte(std::string& out, unsigned char byte);

}  // namespace zarvel
