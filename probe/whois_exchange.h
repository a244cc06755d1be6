#pragma once
// One whois exchange over TCP: connect to the first address that accepts, send the query, read
// the answer to its end and hand every piece to the parser.

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "probe/host_resolver.h"
#include "probe/whois_answer_parser.h"
#include "platform/cancel_flag.h"

namespace zarvel {

struct WhoisExchangeLimits {
    std::chrono::milliseconds connect;   // per address
    std::chrono::milliseconds exchange;  // the whole exchange
    std::size_t maxAnswerBytes;          // reading stops there
};

enum class WhoisExchangeEnd {
    NoSocket,      // no socket could be created for any address
    NoConnection,  // no address accepted the connection
    Complete,      // the server sent its answer and closed the connection
    Incomplete,    // the query could not be sent, the connection broke, the time limit or the
                   // size cap was reached, or the exchange was cancelled
};

struct WhoisExchangeResult {
    WhoisExchangeEnd end = WhoisExchangeEnd::NoConnection;
    std::size_t answerBytes = 0;  // bytes handed to the parser
};

// `addresses` carry the whois port already. Waits poll `cancel` every kCancelPollInterval.
[[nodiscard]] WhoisExchangeResult RunWhoisExchange(const std::vector<ResolvedAddress>& addresses,
                                                   std::string_view query, const WhoisExchangeLimits& limits,
                                                   const CancelFlag* cancel, WhoisAnswerParser& parser);

}  // namespace zarvel
