/*
 * Builds a two-level certificate chain in memory with OpenSSL and returns it as PEM text. A
 * self-signed authority is made first, because its name and key are needed to issue and sign the
 * server certificate. Requested flaws reach only the server certificate, so the authority stays
 * valid. The OpenSSL objects sit in owning pointers, which free them even when a failed step
 * throws. The authority's private key is not part of the result.
 */
#include "support/tls_test_cert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace zarvel::testing {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const noexcept { X509_EXTENSION_free(extension); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key MakeKey()
{
    Key key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "key generation failed");
    return key;
}

// Builds the extension from its textual form. The context supplies the certificates that values
// such as "hash" and "keyid" are computed from, so the public key and names must be set
// beforehand. X509_add_ext stores a copy, which is why the extension is freed here.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    Require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension failed");
}

// A certificate for `subjectKey` named `commonName`; self-signed when no issuer is given.
Certificate MakeCertificate(EVP_PKEY* subjectKey, const char* commonName, long serial, X509* issuer,
                            EVP_PKEY* issuerKey, const TlsTestCertificateFlaws& flaws = {})
{
    Certificate certificate(X509_new());
    Require(certificate != nullptr, "X509_new failed");
    X509* cert = certificate.get();
    // The encoded version counts from zero: 2 means X.509 version 3, the one that allows
    // extensions.
    Require(X509_set_version(cert, 2) == 1, "version");
    Require(ASN1_INTEGER_set(X509_get_serialNumber(cert), serial) == 1, "serial");
    // Offsets in seconds from now. The usual start is 86400 seconds back, which leaves room for a
    // clock that runs slightly behind; the expired range ends at that same point.
    const long notBefore = flaws.expired ? -60L * 24 * 3600 : -24L * 3600;
    const long notAfter = flaws.expired ? -24L * 3600 : 30L * 24 * 3600;
    Require(X509_gmtime_adj(X509_getm_notBefore(cert), notBefore) != nullptr, "not before");
    Require(X509_gmtime_adj(X509_getm_notAfter(cert), notAfter) != nullptr, "not after");
    Require(X509_set_pubkey(cert, subjectKey) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert);
    Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1,
            "subject");
    // A self-signed certificate is its own signer, so its subject must already be filled in when
    // it is copied as the issuer.
    X509* signer = issuer != nullptr ? issuer : cert;
    Require(X509_set_issuer_name(cert, X509_get_subject_name(signer)) == 1, "issuer");
    // This one goes first: the authority key identifier refers to the signer's subject key
    // identifier, and a self-signed certificate is its own signer.
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (issuer == nullptr) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert, signer, NID_subject_alt_name,
                     flaws.altNames != nullptr ? flaws.altNames : "IP:127.0.0.1,IP:::1,DNS:localhost");
    }
    // Signing comes last because the signature covers everything set above. X509_sign returns the
    // signature's length, hence the test for more than 0 and not for 1.
    Require(X509_sign(cert, issuerKey != nullptr ? issuerKey : subjectKey, EVP_sha256()) > 0, "signing");
    return certificate;
}

// Writes the certificate when there is one, otherwise the key, which is left unencrypted because
// no cipher is passed.
std::string ToPem(X509* certificate, EVP_PKEY* key)
{
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    Require(bio != nullptr, "BIO_new failed");
    const int written = certificate != nullptr
                            ? PEM_write_bio_X509(bio.get(), certificate)
                            : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    Require(written == 1, "PEM output failed");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the buffer owned by the BIO and has no terminating zero, so the text is
    // copied by length before the BIO is freed.
    return std::string(data, static_cast<size_t>(length));
}

}  // namespace

TlsTestCertificates MakeTlsTestCertificates()
{
    return MakeTlsTestCertificates(TlsTestCertificateFlaws{});
}

TlsTestCertificates MakeTlsTestCertificates(const TlsTestCertificateFlaws& flaws)
{
    const Key caKey = MakeKey();
    const Certificate ca = MakeCertificate(caKey.get(), "Zarvel Test CA", 1, nullptr, nullptr);
    const Key serverKey = MakeKey();
    const Certificate server = MakeCertificate(serverKey.get(), flaws.altNames != nullptr ? "other.test" : "127.0.0.1",
                                               2, ca.get(), caKey.get(), flaws);
    return {ToPem(ca.get(), nullptr), ToPem(server.get(), nullptr), ToPem(nullptr, serverKey.get())};
}

}  // namespace zarvel::testing
