#pragma once
// The rules of the signed update feed, apart from the network: which feed address and key are
// acceptable, the Ed25519 check of the exact feed bytes, and what the feed says.
//
// The feed is a small JSON object {"version": "1.2.0", "url": "https://..."}; beside it, at the
// feed's address plus ".sig", the base64 text of the 64-byte Ed25519 signature of the feed's bytes.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace UpdateFeed {

inline constexpr qint64 kMaxBytes = 64 * 1024;

// An absolute https URL with a host.
bool isAcceptableUrl(const QUrl &url);
// The 32-byte Ed25519 public key in strict base64; none for anything else.
std::optional<QByteArray> publicKey(const QString &base64);
// Whether `signatureText` (base64 of 64 bytes, blanks around it allowed) signs `feed` exactly.
bool verify(const QByteArray &feed, const QByteArray &signatureText, const QByteArray &publicKey);

struct Release
{
    QString version;
    QUrl url;
};
// The feed's release: a version of digits, letters, dots, plus and minus signs (at most 32) and an
// acceptable download URL; none when the feed is anything else.
std::optional<Release> parse(const QByteArray &feed);

// Compares dotted versions part by part as numbers ("1.10" > "1.9"; a missing part counts 0):
// negative, zero or positive as `a` is older than, the same as or newer than `b`.
int compareVersions(const QString &a, const QString &b);

} // namespace UpdateFeed
