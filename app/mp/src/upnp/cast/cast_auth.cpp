// The device-authentication check of a Cast receiver with OpenSSL.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "upnp/cast/cast_session.h"

namespace ovix::mp::cast {

namespace {

// These deleters let unique_ptr release OpenSSL objects on every early return.
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* s) const { X509_STORE_CTX_free(s); }
};
struct StackFree {
    // Frees the certificates along with the stack, so whatever is pushed must hand its ownership
    // over.
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr ParseDer(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves `p` past the bytes it read, which is why a separate pointer is passed and why
    // comparing it with the end of the data reveals trailing bytes.
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    // Trailing bytes after the certificate make it unreadable too.
    if (x != nullptr && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        X509_free(x);
        return nullptr;
    }
    return X509Ptr(x);
}

// Loads every certificate of the PEM file into `store`; the count.
int LoadRoots(X509_STORE* store, const std::string& file) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(file.c_str(), "r"));
    if (!bio) return 0;
    int count = 0;
    // Reading stops at the first null, whether at the end of the file or at an entry that does not
    // parse.
    while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, x) == 1) ++count;
        // The store holds its own reference to an added certificate, so ours is dropped whether or
        // not adding succeeded.
        X509_free(x);
    }
    // Reaching the end of the file also leaves an error in OpenSSL's per-thread queue; it is
    // cleared so later calls do not report it.
    ERR_clear_error();
    return count;
}

bool VerifySignature(EVP_PKEY* key, const EVP_MD* md, bool pss, const std::string& data,
                     const std::string& signature) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, key) != 1) return false;
    // `pctx` belongs to `ctx` and is not freed separately. Padding has to be set after the init
    // and before the verification; the automatic salt length is recovered from the signature.
    if (pss && (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
                EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) != 1)) {
        return false;
    }
    const int r = EVP_DigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    ERR_clear_error();
    // EVP_DigestVerify can also return 0 or a negative value, so testing for nonzero would accept
    // errors.
    return r == 1;
}

}  // namespace

// Two proofs are needed: the device certificate must chain to a root from the file, and its key
// must have signed the certificate shown on this TLS connection. The second ties the device to the
// connection. `why` may be null and is written only on failure.
bool VerifyDeviceAuth(const SAuthResponse& response, const std::string& peer_certificate_der,
                      const std::string& roots_pem_file, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store) return fail("out of memory");
    // An empty file name or a file that yields no certificate refuses every receiver, before the
    // response is looked at.
    if (roots_pem_file.empty() || LoadRoots(store.get(), roots_pem_file) == 0) {
        return fail("no trusted cast roots");
    }
    if (peer_certificate_der.empty()) return fail("the receiver showed no TLS certificate");
    X509Ptr client = ParseDer(response.client_auth_certificate);
    if (!client) return fail("the device certificate is unreadable");
    std::unique_ptr<STACK_OF(X509), StackFree> chain(sk_X509_new_null());
    for (const std::string& der : response.intermediate_certificates) {
        X509Ptr x = ParseDer(der);
        if (!x) return fail("an intermediate certificate is unreadable");
        if (sk_X509_push(chain.get(), x.get()) == 0) return fail("out of memory");
        // The stack owns the certificate once the push succeeded; without the release it would be
        // freed twice. If the push fails, `x` still frees it.
        x.release();
    }
    // The context borrows the store, the certificate and the chain. Being declared last, it is
    // destroyed first, while they still exist. The intermediates only help to build the path;
    // trust comes from the store alone.
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), client.get(), chain.get()) != 1) {
        return fail("out of memory");
    }
    if (X509_verify_cert(ctx.get()) != 1) {
        const int error = X509_STORE_CTX_get_error(ctx.get());
        ERR_clear_error();
        return fail(std::string("the device certificate does not chain to a trusted root (") +
                    X509_verify_cert_error_string(error) + ")");
    }
    // The key is borrowed from `client`, so it is not freed here and `client` must outlive its
    // use.
    EVP_PKEY* key = X509_get0_pubkey(client.get());
    if (key == nullptr || EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
        return fail("the device key is not RSA");
    }
    bool ok = false;
    // Algorithm 1 uses PKCS #1 v1.5 padding and tries SHA-1 only if SHA-256 did not verify; 2 uses
    // PSS with SHA-256. Other values, such as 0 or 3, are refused without checking the signature.
    switch (response.signature_algorithm) {
        case 1:
            ok = VerifySignature(key, EVP_sha256(), false, peer_certificate_der,
                                 response.signature) ||
                 VerifySignature(key, EVP_sha1(), false, peer_certificate_der, response.signature);
            break;
        case 2:
            ok = VerifySignature(key, EVP_sha256(), true, peer_certificate_der, response.signature);
            break;
        default:
            return fail("signature algorithm " + std::to_string(response.signature_algorithm) +
                        " is not accepted");
    }
    if (!ok) return fail("the signature over the receiver's certificate does not verify");
    return true;
}

}  // namespace ovix::mp::cast
