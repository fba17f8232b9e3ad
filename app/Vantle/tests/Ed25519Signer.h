#pragma once
// A fresh Ed25519 key pair of the test's own, to sign update feeds the way their publisher would.

#include <nubo/wire/Base64.h>

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

inline QByteArray base64(const QByteArray &bytes)
{
    return QByteArray::fromStdString(
        nubo::wire::base64Encode(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

class Ed25519Signer
{
public:
    Ed25519Signer()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
    }

    // The 32 raw bytes.
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        std::size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw;
    }

    // The 64 raw bytes of the signature of `message`.
    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        QByteArray signature(64, '\0');
        std::size_t length = 64;
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
            reinterpret_cast<const unsigned char *>(message.constData()), std::size_t(message.size()));
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};
