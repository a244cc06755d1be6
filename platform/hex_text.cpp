/*
 * Spells a byte as hex by using its high and low four bits as indexes into a digit table: 0x2F
 * gives 2 and F, hence "%2F".
 */
#include "platform/hex_text.h"

namespace zarvel {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

}  // namespace

std::string HexDigest(std::span<const unsigned char> bytes)
{
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        hex += kLowerHex[byte >> 4];
        hex += kLowerHex[byte & 0xF];
    }
    return hex;
}

void AppendPercentEncodedByte(std::string& out, unsigned char byte)
{
    out += '%';
    out += kUpperHex[byte >> 4];
    out += kUpperHex[byte & 0xF];
}

}  // namespace zarvel
