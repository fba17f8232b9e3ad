/*
 * Turns the JSON messages of the voice service into one `ServerEvent` each, and builds the JSON
 * text of the client's events. Incoming text goes through a parser that does not throw, is
 * dispatched on its "type" member, and has its fields checked for presence and kind before use;
 * what does not fit ends as `Ignored`. Outgoing events are built as `Json` values and leave
 * through one writer that turns a failure into "{}". Text crosses between Qt's UTF-16 and the
 * UTF-8 the JSON library holds in two small converters.
 */
#include "RealtimeProtocol.h"

#include <nubo/wire/Base64.h>

#include <nlohmann/json.hpp>

#include <optional>

namespace RealtimeProtocol {
namespace {

using Json = nlohmann::json;

QString fromStd(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// nlohmann keeps object members in key order, which is exactly the order the service expects.
QString write(const Json &value)
{
    // dump() throws when a string in the value is not valid UTF-8; caught here, the exception
    // never reaches callers of the builders.
    try {
        return fromStd(value.dump());
    } catch (const std::exception &) {
        return QStringLiteral("{}");
    }
}

// Converts recursively, and an empty result from any nested value is passed straight up. One
// unsupported element therefore voids the whole tree instead of leaving a gap: a map holding a
// number and a QByteArray converts to nothing, and json() returns "{}".
std::optional<Json> fromVariant(const QVariant &value, int depth)
{
    // The outermost value has depth 0 and each list or map adds one, so a value at depth 64 still
    // converts and one at 65 fails the conversion. This bounds the recursion.
    if (depth > 64)
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
        return Json(toStd(value.toString()));
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        // A signed 64-bit number holds every value of the types listed above, UInt included.
        // ULongLong has its own case because its upper half would not fit.
        return Json(value.toLongLong());
    case QMetaType::ULongLong:
        return Json(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Json(value.toDouble());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const QVariant &element : value.toList()) {
            auto converted = fromVariant(element, depth + 1);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto converted = fromVariant(it.value(), depth + 1);
            if (!converted)
                return std::nullopt;
            object[toStd(it.key())] = std::move(*converted);
        }
        return object;
    }
    default:
        return std::nullopt;
    }
}

// The pointer refers to the string inside `object`, so it is good only while that value lives
// unchanged. Null stands for both an absent member and one of another kind, which lets callers
// make a single check.
const std::string *stringMember(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return &it->get_ref<const std::string &>();
}

ServerEvent parseAudioDelta(const Json &event)
{
    const std::string *itemID = stringMember(event, "item_id");
    const std::string *delta = stringMember(event, "delta");
    if (!itemID || !delta)
        return Ignored {};
    auto pcm = nubo::wire::base64Decode(*delta);
    if (!pcm)
        return Ignored {};
    // The index is optional: when it is absent, or is something like "1" or 1.5, it stays 0 and
    // the audio is still delivered.
    qint64 contentIndex = 0;
    auto index = event.find("content_index");
    if (index != event.end() && index->is_number_integer()) {
        if (index->is_number_unsigned()) {
            const auto u = index->get<std::uint64_t>();
            // The parser stores non-negative integers as unsigned, so 3 takes this branch and -3
            // the other. A number above INT64_MAX has no qint64 form and becomes 0.
            contentIndex = u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<qint64>(u) : 0;
        } else {
            contentIndex = index->get<std::int64_t>();
        }
    }
    return AudioDelta { fromStd(*itemID), contentIndex,
        QByteArray(reinterpret_cast<const char *>(pcm->data()), static_cast<qsizetype>(pcm->size())) };
}

ServerEvent parseResponseDone(const Json &event)
{
    auto response = event.find("response");
    if (response == event.end() || !response->is_object())
        return Ignored {};
    const std::string *status = stringMember(*response, "status");
    if (!status || *status != "completed")
        return Ignored {};
    auto output = response->find("output");
    if (output == response->end() || !output->is_array())
        return Ignored {};
    FunctionCalls result;
    // The whole array is checked before any call is collected, so one item that is not an object
    // discards the response, even if good calls precede it. In the loop below, an object that
    // merely lacks a usable type, call_id or name is skipped on its own.
    for (const Json &item : *output) {
        if (!item.is_object())
            return Ignored {};
    }
    for (const Json &item : *output) {
        const std::string *type = stringMember(item, "type");
        if (!type || *type != "function_call")
            continue;
        const std::string *callID = stringMember(item, "call_id");
        const std::string *name = stringMember(item, "name");
        if (!callID || !name)
            continue;
        const std::string *arguments = stringMember(item, "arguments");
        result.calls.push_back(
            { fromStd(*callID), fromStd(*name), arguments ? fromStd(*arguments) : QStringLiteral("{}") });
    }
    // Keeps the promise that `calls` is never empty: a completed response with only spoken output
    // ends here.
    if (result.calls.empty())
        return Ignored {};
    return result;
}

ServerEvent parseEvent(const Json &event)
{
    if (!event.is_object())
        return Ignored {};
    const std::string *type = stringMember(event, "type");
    if (!type)
        return Ignored {};
    if (*type == "session.created")
        return SessionReady {};
    if (*type == "response.output_audio.delta")
        return parseAudioDelta(event);
    if (*type == "response.output_audio_transcript.done") {
        const std::string *transcript = stringMember(event, "transcript");
        // Only an exactly empty text is dropped; surrounding whitespace is kept, unlike in the
        // user's transcript below.
        if (!transcript || transcript->empty())
            return Ignored {};
        return AssistantTranscript { fromStd(*transcript) };
    }
    if (*type == "conversation.item.input_audio_transcription.completed") {
        const std::string *transcript = stringMember(event, "transcript");
        if (!transcript)
            return Ignored {};
        // Trimmed before the test, so a transcript of nothing but spaces makes no event.
        const QString trimmed = fromStd(*transcript).trimmed();
        if (trimmed.isEmpty())
            return Ignored {};
        return UserTranscript { trimmed };
    }
    if (*type == "input_audio_buffer.speech_started")
        return SpeechStarted {};
    if (*type == "response.done")
        return parseResponseDone(event);
    // An error is reported even when its details are absent or malformed, so it never turns into
    // `Ignored`.
    if (*type == "error") {
        auto error = event.find("error");
        if (error != event.end() && error->is_object()) {
            if (const std::string *message = stringMember(*error, "message"))
                return Error { fromStd(*message) };
        }
        return Error { QStringLiteral("unknown realtime error") };
    }
    return Ignored {};
}

} // namespace

ServerEvent parse(const QByteArray &utf8Message)
{
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next check catches.
    Json event = Json::parse(utf8Message.begin(), utf8Message.end(), nullptr, false);
    if (event.is_discarded())
        return Ignored {};
    return parseEvent(event);
}

ServerEvent parse(const QString &message)
{
    return parse(message.toUtf8());
}

QString appendAudio(const QByteArray &pcm)
{
    // Base64 makes plain ASCII of arbitrary sample bytes, which could not stand in a JSON string
    // as they are.
    return write({ { "audio", nubo::wire::base64Encode(std::string_view(pcm.constData(), pcm.size())) },
        { "type", "input_audio_buffer.append" } });
}

QString truncate(const QString &itemID, qint64 contentIndex, qint64 audioEndMs)
{
    // A negative end is raised to 0, so -20 is sent as 0; the content index goes out as given.
    return write({ { "audio_end_ms", audioEndMs < 0 ? 0 : audioEndMs }, { "content_index", contentIndex },
        { "item_id", toStd(itemID) }, { "type", "conversation.item.truncate" } });
}

QString functionOutput(const QString &callID, const QString &output)
{
    return write({ { "item",
                       { { "call_id", toStd(callID) }, { "output", toStd(output) },
                           { "type", "function_call_output" } } },
        { "type", "conversation.item.create" } });
}

QString userText(const QString &text)
{
    // The array is named explicitly because nlohmann guesses the shape of a bare braced list, and
    // the one content part must stay wrapped in an array.
    Json content = Json::array({ Json { { "text", toStd(text) }, { "type", "input_text" } } });
    return write(
        { { "item", { { "content", std::move(content) }, { "role", "user" }, { "type", "message" } } },
            { "type", "conversation.item.create" } });
}

const QString &createResponse()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good.
    static const QString text = write({ { "type", "response.create" } });
    return text;
}

QString json(const QVariantMap &object)
{
    auto converted = fromVariant(QVariant(object), 0);
    if (!converted)
        return QStringLiteral("{}");
    return write(*converted);
}

} // namespace RealtimeProtocol
