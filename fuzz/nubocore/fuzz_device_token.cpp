// The stored token's reuse rule over arbitrary file contents: a token it accepts is trimmed
// UTF-8 without control characters and at least 32 user-perceived characters long.
#include <NuboCore/DeviceToken.h>

#include <QTextBoundaryFinder>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString token = nubo::DeviceToken::reusableToken(contents);
    if (token.isEmpty())
        return 0;
    if (token != token.trimmed())
        __builtin_trap();
    int graphemes = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, token);
    while (finder.toNextBoundary() > 0)
        ++graphemes;
    if (graphemes < nubo::DeviceToken::kMinimumReusedLength)
        __builtin_trap();
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            __builtin_trap();
    }
    return 0;
}
