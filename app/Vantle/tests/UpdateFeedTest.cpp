/*
 * Checks the steps an update feed passes through: the URL filter, the decoding of the public key,
 * the signature over the raw feed bytes, the parsing of the JSON and the ordering of versions. The
 * functions are called directly on literals and on feeds signed in the test, so no network is
 * needed.
 */
#include "shell/UpdateFeed.h"

#include "Ed25519Signer.h"

#include <gtest/gtest.h>

TEST(UpdateFeed, OnlyAbsoluteHttpsUrlsWithAHost)
{
    EXPECT_TRUE(UpdateFeed::isAcceptableUrl(QUrl(QStringLiteral("https://updates.example.org/vantle.json"))));
    // The triple slash row has the right scheme but an empty host; the relative rows have no
    // scheme at all.
    for (const char *refused : { "http://updates.example.org/vantle.json", "https:///vantle.json",
             "/vantle.json", "vantle.json", "ftp://example.org/x", "file:///etc/passwd", "" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(UpdateFeed::isAcceptableUrl(QUrl(QString::fromLatin1(refused))));
    }
}

TEST(UpdateFeed, KeyIsExactly32BytesOfStrictBase64)
{
    // In padded Base64, 31, 32 and 33 bytes all become 44 characters, so the length must be
    // checked after decoding.
    EXPECT_TRUE(UpdateFeed::publicKey(QString::fromLatin1(base64(QByteArray(32, 'k')))));
    EXPECT_FALSE(UpdateFeed::publicKey(QString::fromLatin1(base64(QByteArray(31, 'k')))));
    EXPECT_FALSE(UpdateFeed::publicKey(QString::fromLatin1(base64(QByteArray(33, 'k')))));
    // Qt's default Base64 decoding skips characters outside the alphabet, so a lenient decoder
    // would accept this leading space.
    EXPECT_FALSE(
        UpdateFeed::publicKey(QStringLiteral(" ") + QString::fromLatin1(base64(QByteArray(32, 'k')))));
    EXPECT_FALSE(UpdateFeed::publicKey(QString()));
}

TEST(UpdateFeed, SignatureCoversTheExactBytes)
{
    const Ed25519Signer signer;
    const QByteArray feed = R"({"version":"1.2.0","url":"https://example.org/vantle-1.2.0.deb"})";
    const QByteArray signature = base64(signer.sign(feed));
    EXPECT_TRUE(UpdateFeed::verify(feed, signature, signer.publicKey()));
    // A newline after the Base64 text is tolerated in the signature, unlike the space before the
    // key above.
    EXPECT_TRUE(UpdateFeed::verify(feed, signature + "\n", signer.publicKey()));

    QByteArray changed = feed;
    // Replaces both places, in the version and in the URL, so the result is still well-formed JSON
    // of the same length and only the signature can tell.
    changed.replace("1.2.0", "9.2.0");
    EXPECT_FALSE(UpdateFeed::verify(changed, signature, signer.publicKey()));
    EXPECT_FALSE(UpdateFeed::verify(feed + " ", signature, signer.publicKey()));
    EXPECT_FALSE(UpdateFeed::verify(feed, signature, Ed25519Signer().publicKey()));
    // An Ed25519 signature is 64 bytes; this one is valid Base64 but decodes to 63.
    EXPECT_FALSE(UpdateFeed::verify(feed, base64(signer.sign(feed).left(63)), signer.publicKey()));
    EXPECT_FALSE(UpdateFeed::verify(feed, signer.sign(feed), signer.publicKey())) << "raw bytes, not base64";
    EXPECT_FALSE(UpdateFeed::verify(feed, signature, signer.publicKey().left(31)));
}

TEST(UpdateFeed, FeedNamesAVersionAndAnHttpsUrl)
{
    // The extra notes key does not make the feed invalid.
    const auto release
        = UpdateFeed::parse(R"({"version":"1.10.2","url":"https://example.org/v.deb","notes":"x"})");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.10.2"));
    EXPECT_EQ(release->url, QUrl(QStringLiteral("https://example.org/v.deb")));

    // Each row breaks one rule: the URL's scheme, the version's type, its characters, its
    // presence, or the outer object.
    for (const char *refused : {
             R"({"version":"1.2","url":"http://example.org/v.deb"})",
             R"({"version":"1.2","url":"javascript:void"})",
             R"({"version":1.2,"url":"https://example.org/v.deb"})",
             R"({"version":"<b>1.2</b>","url":"https://example.org/v.deb"})",
             R"({"version":"","url":"https://example.org/v.deb"})",
             R"({"version":"1.2"})",
             R"(["1.2","https://example.org/v.deb"])",
             "not json",
         }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(UpdateFeed::parse(refused));
    }
}

TEST(UpdateFeed, VersionsCompareByNumbers)
{
    struct Row
    {
        const char *a;
        const char *b;
        int sign;
    };
    const Row rows[] = {
        { "1.10", "1.9", 1 },
        { "0.1.0", "0.1", 0 },
        { "0.2", "0.1.9", 1 },
        { "2", "10", -1 },
        { "1.3-beta", "1.3", 0 },
        { "1.2.0", "1.2.1", -1 },
    };
    // Parts compare as numbers, so 1.10 is above 1.9 because 10 > 9, though text order says
    // otherwise. A missing part counts as zero (0.1.0 equals 0.1), and a suffix is ignored, so
    // 1.3-beta equals 1.3.
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        const int result
            = UpdateFeed::compareVersions(QString::fromLatin1(row.a), QString::fromLatin1(row.b));
        // Reduces the result to -1, 0 or 1, since only its sign matters here.
        EXPECT_EQ((result > 0) - (result < 0), row.sign);
    }
}
