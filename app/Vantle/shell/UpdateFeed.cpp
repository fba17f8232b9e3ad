/*
 * Judges an update feed held in memory in two separate steps: verify tests the signature over the
 * raw bytes, and parse turns bytes into a version and a download URL. parse does not look at the
 * signature, so its result counts only once verify has accepted the same bytes. The functions keep
 * nothing between calls for the caller to manage, and refused input comes back as false or an
 * empty optional.
 */
#include "shell/UpdateFeed.h"

#include <nubo/wire/Base64.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace UpdateFeed {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
constexpr int kMaxVersionLength = 32;

// The decoded length is part of the check: text that decodes to 31 bytes is no key. The result is
// a copy, so it outlives the decoded buffer.
std::optional<QByteArray> decode(const QByteArray &text, std::size_t bytes)
{
    const auto decoded
        = nubo::wire::base64Decode(std::string_view(text.constData(), std::size_t(text.size())));
    if (!decoded || decoded->size() != bytes)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(decoded->data()), qsizetype(decoded->size()));
}

} // namespace

bool isAcceptableUrl(const QUrl &url)
{
    return url.isValid() && !url.isRelative() && url.scheme() == QLatin1String("https")
        && !url.host().isEmpty();
}

std::optional<QByteArray> publicKey(const QString &base64)
{
    return decode(base64.toLatin1(), kKeyBytes);
}

bool verify(const QByteArray &feed, const QByteArray &signatureText, const QByteArray &publicKey)
{
    const auto signature = decode(signatureText.trimmed(), kSignatureBytes);
    // OpenSSL is told to read 32 key bytes whatever the array holds, so a shorter array must not
    // get past here.
    if (!signature || publicKey.size() != qsizetype(kKeyBytes))
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(publicKey.constData()), kKeyBytes),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself: no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The call gives 1 for a match, 0 for a mismatch and possibly a negative value for an error,
    // so only 1 may count as success.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
               kSignatureBytes, reinterpret_cast<const unsigned char *>(feed.constData()),
               std::size_t(feed.size()))
        == 1;
}

std::optional<Release> parse(const QByteArray &feed)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing key gives an undefined value, which fails the string test just as a number or null
    // does.
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!version.isString() || !url.isString())
        return std::nullopt;
    // One leading digit plus up to 31 further characters make up the limit of 32.
    static const QRegularExpression versionShape(
        QStringLiteral("^[0-9][0-9A-Za-z.+-]{0,%1}$").arg(kMaxVersionLength - 1));
    if (!versionShape.match(version.toString()).hasMatch())
        return std::nullopt;
    const QUrl download(url.toString(), QUrl::StrictMode);
    if (!isAcceptableUrl(download))
        return std::nullopt;
    return Release { version.toString(), download };
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    auto number = [](const QStringList &parts, qsizetype i) -> qlonglong {
        if (i >= parts.size())
            return 0;
        // The leading digits of a part: "3-beta" counts as 3.
        const QString &part = parts[i];
        // Stopping at nine digits keeps the number well inside qlonglong; a part without leading
        // digits counts as 0.
        qsizetype digits = 0;
        while (digits < part.size() && digits < 9 && part[digits].isDigit())
            ++digits;
        return part.left(digits).toLongLong();
    };
    // Running to the longer list makes "1.2" equal to "1.2.0", while "1.2.1" wins at i = 2 with 1
    // against 0.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qlonglong x = number(left, i);
        const qlonglong y = number(right, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace UpdateFeed
