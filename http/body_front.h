#pragma once
// The front of an answer's body: what a caller reads when only the first bytes matter (a bot
// wall's words, a page that says it is not there, the archive's short answer).

#include <cstddef>
#include <string>

#include "http/w3client.h"

namespace zarvel {

// At most `byteLimit` bytes of the open request's body: read until the body ends, a read fails
// (the client's time limits end a read too) or the limit is reached. A caller that must tell a
// longer body asks for one byte more than it accepts.
[[nodiscard]] std::string ReadBodyFront(W3Client& client, std::size_t byteLimit);

}  // namespace zarvel
