#pragma once

#include <QString>

#include <cstddef>
#include <stdexcept>

namespace nubo {

// The per-installation secret shared by the app's own pieces: the backend's bearer credential and
// the key of the editor handshake. Kept in "device-token" in the support folder.
class DeviceToken
{
public:
    // The folder could not be made or the token file could not be written.
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr int kTokenBytes = 32;
    // A stored token is reused when it has more than this many user-perceived characters after trimming.
    static constexpr int kMinimumReusedLength = 32;

    // The support folder (see AppPaths::supportDirectory) and the token file in it.
    static QString supportDirectory();
    static QString filePath();

    // Returns the stored token when it can be reused, else makes a new one and stores it (0600,
    // missing folders 0700). Throws `Error` when the new token cannot be stored.
    static QString loadOrCreate(const QString &path);

    // `byteCount` bytes from the system's secure random source as lower-case hexadecimal.
    static QString randomHex(std::size_t byteCount);

    // The reuse rule alone: the trimmed text, or empty when it cannot serve as a token.
    static QString reusableToken(const QByteArray &fileContents);
};

} // namespace nubo
