#include "http/transfer_failure.h"

#include <curl/curl.h>

namespace zarvel {

namespace {

// OpenSSL's X509_V_ERR_* values; spelled out so that this file needs no OpenSSL header.
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kDepthZeroSelfSigned = 18;
constexpr long kSelfSignedInChain = 19;
constexpr long kUnableToGetIssuerLocally = 20;
constexpr long kUnableToVerifyLeaf = 21;
constexpr long kHostnameMismatch = 62;
constexpr long kIpAddressMismatch = 64;

bool IsCertificateProblem(long verifyResult) noexcept
{
    switch (verifyResult) {
    case kCertNotYetValid:
    case kCertHasExpired:
    case kDepthZeroSelfSigned:
    case kSelfSignedInChain:
    case kUnableToGetIssuerLocally:
    case kUnableToVerifyLeaf:
    case kHostnameMismatch:
    case kIpAddressMismatch:
        return true;
    default:
        return false;
    }
}

TransferFailure ClassifyCertificate(long verifyResult, std::string_view errorText) noexcept
{
    switch (verifyResult) {
    case kCertHasExpired:
        return TransferFailure::TlsCertificateExpired;
    case kCertNotYetValid:
        return TransferFailure::TlsCertificateNotYetValid;
    case kHostnameMismatch:
    case kIpAddressMismatch:
        return TransferFailure::TlsCertificateOtherName;
    case kDepthZeroSelfSigned:
    case kSelfSignedInChain:
    case kUnableToGetIssuerLocally:
    case kUnableToVerifyLeaf:
        return TransferFailure::TlsCertificateUntrusted;
    default:
        break;
    }
    // libcurl checks the name itself after a verified chain, so a wrong name leaves the
    // verify result at "ok" and is told only by its message.
    if (errorText.find("subject name") != std::string_view::npos ||
        errorText.find("does not match target host") != std::string_view::npos)
        return TransferFailure::TlsCertificateOtherName;
    return TransferFailure::TlsCertificateUntrusted;
}

}  // namespace

TransferFailure ClassifyTransferFailure(int curlCode, long tlsVerifyResult, std::string_view errorText,
                                        bool deadlinePassed, bool headerLimitHit) noexcept
{
    if (headerLimitHit)
        return TransferFailure::HeadersTooLarge;
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return TransferFailure::NoSuchHost;
    case CURLE_COULDNT_CONNECT:
        return TransferFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return TransferFailure::TimedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return TransferFailure::Reset;
    case CURLE_GOT_NOTHING:
        return TransferFailure::ClosedWithoutAnswer;
    case CURLE_PEER_FAILED_VERIFICATION:
        return ClassifyCertificate(tlsVerifyResult, errorText);
    case CURLE_SSL_CONNECT_ERROR:
        // A certificate the handshake itself rejected shows in the verify result; before any
        // certificate was seen it reads "not verified", which says nothing.
        if (IsCertificateProblem(tlsVerifyResult))
            return ClassifyCertificate(tlsVerifyResult, errorText);
        return TransferFailure::TlsHandshake;
    case CURLE_OK:
        return deadlinePassed ? TransferFailure::TimedOut : TransferFailure::Other;
    default:
        break;
    }
    return deadlinePassed ? TransferFailure::TimedOut : TransferFailure::Other;
}

}  // namespace zarvel
