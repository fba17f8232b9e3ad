#pragma once
// Codec of the live voice conversation: server messages in, the five client events out. Pure and
// stateless; nothing here throws, and bad input gives a defined result (`Ignored`, or "{}").

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <variant>
#include <vector>

namespace RealtimeProtocol {

inline constexpr int sampleRate = 24000;

struct FunctionCall
{
    QString callID;
    QString name;
    QString arguments; // the provider's JSON text, unparsed; "{}" when it sent none
    bool operator==(const FunctionCall &) const = default;
};

struct AudioDelta
{
    QString itemID;
    qint64 contentIndex = 0;
    QByteArray pcm;
    bool operator==(const AudioDelta &) const = default;
};
struct AssistantTranscript
{
    QString text;
    bool operator==(const AssistantTranscript &) const = default;
};
struct UserTranscript
{
    QString text; // trimmed
    bool operator==(const UserTranscript &) const = default;
};
struct FunctionCalls
{
    std::vector<FunctionCall> calls; // never empty
    bool operator==(const FunctionCalls &) const = default;
};
struct Error
{
    QString message;
    bool operator==(const Error &) const = default;
};
struct SessionReady
{
    bool operator==(const SessionReady &) const = default;
};
struct SpeechStarted
{
    bool operator==(const SpeechStarted &) const = default;
};
struct Ignored
{
    bool operator==(const Ignored &) const = default;
};

using ServerEvent = std::variant<AudioDelta, AssistantTranscript, UserTranscript, FunctionCalls, Error,
    SessionReady, SpeechStarted, Ignored>;

ServerEvent parse(const QString &message);
ServerEvent parse(const QByteArray &utf8Message);

QString appendAudio(const QByteArray &pcm);
QString truncate(const QString &itemID, qint64 contentIndex, qint64 audioEndMs);
QString functionOutput(const QString &callID, const QString &output);
QString userText(const QString &text);
const QString &createResponse();

// Compact JSON with the keys of every object in ascending order; "{}" when the value cannot be
// written (a text that is not valid UTF-8, a value JSON has no form for).
QString json(const QVariantMap &object);

} // namespace RealtimeProtocol
