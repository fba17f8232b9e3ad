/*
 * Finds or makes the secret token the app keeps on disk. loadOrCreate reads the file and passes
 * its bytes to reusableToken; when that gives nothing, randomHex makes a token, which is stored
 * before it is returned. Between these methods an empty string means that there is no usable
 * token, while a failure to make or store one throws Error.
 */
#include "DeviceToken.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include <nubo/wire/Utf8.h>

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <openssl/rand.h>

#include <string_view>
#include <vector>

namespace nubo {
namespace {

constexpr std::size_t kMaxTokenFileBytes = 64 * 1024;

int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

QString DeviceToken::supportDirectory()
{
    return AppPaths::supportDirectory();
}

QString DeviceToken::filePath()
{
    return supportDirectory() + QStringLiteral("/device-token");
}

QString DeviceToken::randomHex(std::size_t byteCount)
{
    std::vector<unsigned char> bytes(byteCount);
    // The buffer starts as zeros, so going on after a failure could give a predictable token.
    if (byteCount > 0 && RAND_bytes(bytes.data(), static_cast<int>(byteCount)) != 1)
        throw Error("the system's secure random source failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    QString out;
    out.reserve(static_cast<qsizetype>(byteCount * 2));
    // High half first, two digits a byte: 0xa7 gives a7. The 32 bytes of a new token become 64
    // characters, long enough for reusableToken to accept them on a later start.
    for (unsigned char b : bytes) {
        out += QLatin1Char(kDigits[b >> 4]);
        out += QLatin1Char(kDigits[b & 0xf]);
    }
    return out;
}

QString DeviceToken::reusableToken(const QByteArray &fileContents)
{
    // fromUtf8 would turn bad bytes into replacement characters, giving a token that differs from
    // what the file holds.
    if (!wire::isValidUtf8(std::string_view(fileContents.constData(), fileContents.size())))
        return {};
    const QString trimmed = QString::fromUtf8(fileContents).trimmed();
    // The token goes into an HTTP header and the child's environment: a control character inside
    // (a line break above all) would change what those carry, so such a file is not a token.
    for (const QChar c : trimmed) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    }
    if (graphemeCount(trimmed) < kMinimumReusedLength)
        return {};
    return trimmed;
}

QString DeviceToken::loadOrCreate(const QString &path)
{
    const PrivateFiles::Read stored = PrivateFiles::readFile(path, kMaxTokenFileBytes, /*tighten=*/true);
    if (stored.ok()) {
        const QString token = reusableToken(stored.data);
        if (!token.isEmpty())
            return token;
    }

    QString error;
    if (!PrivateFiles::ensureDirectory(QFileInfo(path).absolutePath(), &error))
        throw Error(("The device token's folder could not be created: " + error).toStdString());
    const QString token = randomHex(kTokenBytes);
    // Storing comes before returning, so a token that could not be kept is never handed out.
    if (!PrivateFiles::writeFileAtomically(path, token.toUtf8(), 0600, &error))
        throw Error(("The device token could not be stored: " + error).toStdString());
    return token;
}

} // namespace nubo
