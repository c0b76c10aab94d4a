/*
 * Builds a test certificate authority and a server certificate for the loopback address in memory
 * with OpenSSL, and hands both out as PEM text in a TestCa. makeTestCa creates a P-256 key and a
 * self-signed CA certificate and stores their PEM. It then calls issueServerCertificate, which
 * reads the CA back from that PEM, creates a fresh key and certificate, adds server extensions and
 * signs the certificate with the CA key. OpenSSL objects live in unique_ptr aliases with matching
 * free functions, so every early return releases them.
 */
#include "TestCa.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tsy::testservice
{

namespace
{

// The free function is a template argument, so each alias below carries its OpenSSL release call
// as an empty, stateless deleter type.
template <auto Free> struct Deleter {
    template <typename T> void operator()(T *p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

// ERR_get_error pops the earliest queued error, so the message names the first OpenSSL failure,
// prefixed with what was being attempted.
QString opensslError(const char *what)
{
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(buffer));
}

KeyPtr makeKey()
{
    // Returns a null pointer when key generation fails; every caller checks it before use.
    return KeyPtr(EVP_EC_gen("P-256"));
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    // No config database is attached, so extension values must be literal text; the issuer
    // certificate is what "keyid" and "hash" references are computed from, and for the self-signed
    // CA it is the certificate itself.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    // X509_add_ext stores its own copy, so the local extension is freed whether adding succeeded
    // or not.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool setRandomSerial(X509 *cert)
{
    // 128 random bits of serial number.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // A set high bit would need a leading zero byte in the DER INTEGER; clearing it keeps the
    // encoding at 16 bytes, e.g. a first byte of 0xC3 becomes 0x43.
    bytes[0] &= 0x7f; // positive
    BIGNUM *bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn)
        return false;
    // Given a non-null target, BN_to_ASN1_INTEGER writes into the certificate's existing serial
    // field and returns it, or null on failure.
    const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

CertPtr makeCertificate(EVP_PKEY *key, const char *commonName, long validSeconds)
{
    CertPtr cert(X509_new());
    // Version numbers are zero-based, so 2 means X.509 v3, which is needed for the extensions the
    // callers add.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get()))
        return {};
    // Validity starts an hour in the past, so a verifier whose clock runs slightly behind still
    // accepts the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validSeconds);
    if (X509_set_pubkey(cert.get(), key) != 1)
        return {};
    // Only the subject is filled here; the certificate leaves this function unsigned and without
    // issuer, and callers set the issuer, add extensions and sign.
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Tessary tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    return cert;
}

// The memory BIO's bytes are copied into the QByteArray before the BIO is freed; an empty result
// means writing failed.
QByteArray certPem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

QByteArray keyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The null cipher arguments write the private key unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

CertPtr readCert(const QByteArray &pem)
{
    // The BIO reads straight from pem's buffer, which stays alive for the whole call; only the
    // first certificate or key in the text is read.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr readKey(const QByteArray &pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Seconds in a day, e.g. 365 * kDay = 31,536,000.
constexpr long kDay = 24L * 3600L;

} // namespace

// The CA may come from makeTestCa or from PEM kept between runs; both CA fields must parse or
// nothing is issued.
bool issueServerCertificate(TestCa &ca, QString *error)
{
    const CertPtr caCert = readCert(ca.caCertPem);
    const KeyPtr caKey = readKey(ca.caKeyPem);
    if (!caCert || !caKey) {
        if (error)
            *error = opensslError("reading the CA");
        return false;
    }
    const KeyPtr key = makeKey();
    CertPtr cert = key ? makeCertificate(key.get(), "127.0.0.1", 365 * kDay) : CertPtr();
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get())) != 1 ||
        !addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !addExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(cert.get(), caCert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !addExtension(cert.get(), caCert.get(), NID_subject_key_identifier, "hash") ||
        !addExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(cert.get(), caKey.get(), EVP_sha256()) == 0) {
        if (error)
            *error = opensslError("issuing the server certificate");
        return false;
    }
    ca.serverCertPem = certPem(cert.get());
    ca.serverKeyPem = keyPem(key.get());
    // If PEM writing fails the fields are left empty and false is returned without setting error.
    return !ca.serverCertPem.isEmpty() && !ca.serverKeyPem.isEmpty();
}

// The CA is self-signed: its issuer is its own subject and the extension context uses the
// certificate as its own issuer. It is valid ten years and has no authority key identifier.
bool makeTestCa(TestCa &out, QString *error)
{
    const KeyPtr key = makeKey();
    CertPtr cert = key ? makeCertificate(key.get(), "Tessary test CA", 3650 * kDay) : CertPtr();
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) != 1 ||
        !addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        if (error)
            *error = opensslError("making the test CA");
        return false;
    }
    out.caCertPem = certPem(cert.get());
    out.caKeyPem = keyPem(key.get());
    // The CA PEM must be stored first, because issueServerCertificate reads the CA back from these
    // fields; a true result means all four fields are filled.
    return issueServerCertificate(out, error);
}

} // namespace tsy::testservice
