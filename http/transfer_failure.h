#pragma once
// Why a request got no answer, told apart well enough for a user to act on it: the server
// refused, stayed silent, broke the connection, or its certificate was not acceptable.

#include <string>
#include <string_view>

namespace zarvel {

enum class TransferFailure {
    None,                    // an answer came (or the request was never tried)
    NoSuchHost,              // the host name did not resolve
    Refused,                 // nothing accepted the connection
    TimedOut,                // connect or headers took longer than their limit
    Reset,                   // the connection broke while the answer was awaited
    ClosedWithoutAnswer,     // the server closed the connection without sending a byte
    TlsCertificateExpired,
    TlsCertificateNotYetValid,
    TlsCertificateOtherName,  // valid, but issued for another host name
    TlsCertificateUntrusted,  // self-signed, or no trusted authority vouches for it
    TlsHandshake,             // the TLS set-up itself failed
    HeadersTooLarge,          // the header lines went beyond the client's limit
    Other,
};

struct TransferFailureReport {
    TransferFailure kind = TransferFailure::None;
    int curlCode = 0;          // libcurl's result code (0 when none)
    long tlsVerifyResult = 0;  // OpenSSL's certificate verify result (0: verified or not asked)
    std::string errorText;     // libcurl's own words, for the evidence
};

// Decides the kind from what libcurl reported. `deadlinePassed`: our own wait ran out;
// `headerLimitHit`: we ended the transfer because the headers grew too large.
[[nodiscard]] TransferFailure ClassifyTransferFailure(int curlCode, long tlsVerifyResult, std::string_view errorText,
                                                      bool deadlinePassed, bool headerLimitHit) noexcept;

}  // namespace zarvel
