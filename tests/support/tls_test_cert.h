#pragma once
// Certificates made at test time for HTTPS fake servers: a fresh certificate authority and a
// server certificate it signed for 127.0.0.1, ::1 and localhost. A client trusts the server
// only when it is handed the authority's certificate.

#include <string>

namespace zarvel::testing {

struct TlsTestCertificates {
    std::string caCertificatePem;      // the authority: what a client must trust
    std::string serverCertificatePem;  // signed by the authority, valid since yesterday for 30 days
    std::string serverKeyPem;          // the server certificate's private key
};

// How the server certificate of a set is flawed, for the certificate-failure cases.
struct TlsTestCertificateFlaws {
    bool expired = false;            // valid from 60 days ago to yesterday
    const char* altNames = nullptr;  // another subject-alternative-name list (names not the test host)
};

// Makes a new set (P-256 keys, SHA-256 signatures). Throws std::runtime_error when OpenSSL fails.
[[nodiscard]] TlsTestCertificates MakeTlsTestCertificates();
[[nodiscard]] TlsTestCertificates MakeTlsTestCertificates(const TlsTestCertificateFlaws& flaws);

}  // namespace zarvel::testing
