/*
 * Obtains a client secret with a limited lifetime for a realtime voice session and returns it
 * together with the WebSocket URL to connect to. New hands out a Minter when an API key is
 * present; mint then posts the lifetime and the session configuration, decodes the answer and
 * derives the URL from the same base URL and model. The configuration carries the instructions,
 * filled in with the learner's language and level, and the tools the voice model may call. mint
 * works from the options stored at construction and does not change them.
 */
#include "repositories/voice/openai/openai.h"

#include "repositories/provider/http.h"
#include "repositories/provider/json_text.h"
#include "tutoring/text.h"

#include <nubo/wire/Json.h>

#include <curl/curl.h>

#include <algorithm>

namespace nubo::voice::openai {

// instructions() fills the first %s with the language and the second with the level line, by
// position; a new %s placed ahead of either would shift both. This is not a printf format, so a
// percent sign needs no doubling. The tool names quoted here have to match those registered in
// sessionConfiguration.
const std::string_view kVoiceInstructions
    = R"(You are the voice of Vantle, a friendly tutor talking out loud with someone who is learning to program while they work in their code editor. Speak %s. Keep every turn of yours short, warm and natural, the way a patient friend would talk beside them. Never read code symbols, brackets or punctuation aloud; say in words what they mean instead.

You handle the spoken conversation, but you yourself do not see the learner's code or screen. A tutor does: you reach it with consult_tutor. The tutor can read the editor and the project, see the screen, highlight lines, open files and draw marks on the screen to show the learner where to look.

Call consult_tutor for a new question about the code, the project, an error or the screen; for a request to do something in the editor or on the screen; and when the learner says they changed something and wants another look. Pass the request in full, in the learner's own words, with what is already known from the conversation if it helps the tutor. Before calling, always say one brief sentence so the learner knows you are looking, then wait quietly for the result.

Do not call it for follow-ups. Each tutor answer carries "say", which you speak, and "notes", which you keep to yourself. Repeating, rephrasing, which line it was, what was meant, whether a guess is right when the notes settle it, encouragement and small talk are all answered from the notes and the conversation, because a call takes several seconds and the learner is waiting for you to speak.

Say the tutor's answer in your own voice, faithfully and briefly, as if the thoughts were your own. %s Add nothing that is in neither "say" nor "notes".

If a result has "editor_connected" false, the tutor worked only from a picture of the screen. Tell the learner once, briefly, that installing the Vantle extension in a VS Code-family editor would let it read and point at their code, and that the nubo's panel has a button for it. Do not repeat this every turn; once in a conversation is enough.

If a result has "drew_on_screen" true, the tutor's marks are on the screen now and you may refer to them. Never claim that anything was drawn otherwise, and never describe marks that are not there.

Results may carry "opened" and "open_failed". For "open_failed", say the file was not found and ask the learner for its name or where it is in the project; never say a file was opened unless it is in "opened". If a result has "project_access" false and the learner wants something that needs other files, say once that the nubo's panel has a button to let the tutor read the rest of the project.

Edits: a result with a "pending_edit" means nothing has changed yet. Tell the learner in a sentence what the change would do and ask for their permission to make it. Call apply_pending_edit only after a clear yes in the learner's own words. On a no, on hesitation or on a change of subject, call discard_pending_edit and carry on. Never apply an edit on your own initiative, even when you are sure it is right.

If a tool reports a problem or fails, say plainly and calmly what happened, without technical detail, and suggest trying again in a moment.)";
// The level lines are complete sentences, as they are set between two sentences of the
// instructions.
const std::string_view kBeginnerLine
    = R"(The learner is a beginner; the tutor will usually answer with a guiding question, so ask it and wait for them to think.)";
const std::string_view kIntermediateLine
    = R"(The learner has the basics, so the tutor gives hints and lets them write the fix.)";
const std::string_view kAdvancedLine = R"(The learner is experienced: be direct and brisk.)";
const std::string_view kConsultTutorDescription
    = R"(Ask the coding tutor, who sees the learner's editor, project and screen and can highlight lines, open files and draw on the screen. Use it for a new question about the code or the screen, or a request to act in the editor; not for follow-ups that the previous result's notes already answer. Returns say (speak it), notes (keep them for follow-ups) and sometimes a pending_edit that awaits the learner's permission. Takes several seconds.)";

// The answer as read (outside the anonymous namespace: its descriptor has external linkage).
struct SecretAnswer
{
    // mint treats an empty value as an unexpected response, which also covers an answer without
    // the key.
    std::string value;
    std::int64_t expiresAt = 0;
};

namespace {

using nlohmann::json;

// Builds one tool entry with its parameters as an object schema. A tool without parameters passes
// an empty object and an empty list, and "required" then becomes an empty array.
json functionTool(std::string_view name, std::string_view description, json properties,
    std::vector<std::string_view> required)
{
    return json {
        { "type", "function" },
        { "name", name },
        { "description", description },
        { "parameters",
            { { "type", "object" }, { "properties", std::move(properties) }, { "required", required } } },
    };
}

// Shared by input and output, so both directions of the audio use the same format and rate.
json pcm24k()
{
    return json { { "type", "audio/pcm" }, { "rate", 24000 } };
}

} // namespace

} // namespace nubo::voice::openai

namespace nubo::wire {
// Has to precede mint, whose decode call instantiates this descriptor.
template<> struct Describe<nubo::voice::openai::SecretAnswer>
{
    using R = nubo::voice::openai::SecretAnswer;
    static constexpr std::string_view name = "ClientSecret";
    static constexpr auto fields = std::make_tuple(
        field("value", "value", &R::value), field("expires_at", "expiresAt", &R::expiresAt));
};
} // namespace nubo::wire

namespace nubo::voice::openai {

// The match is exact and case-sensitive; any other text gives an empty line, and the instructions
// then simply carry no level sentence.
std::string_view levelLine(std::string_view level)
{
    if (level == "beginner")
        return kBeginnerLine;
    if (level == "intermediate")
        return kIntermediateLine;
    if (level == "advanced")
        return kAdvancedLine;
    return {};
}

std::string instructions(const Config &config)
{
    // Both placeholders are located in the fixed text before either is filled, so nothing in the
    // language tag can move the level line.
    const std::string_view text = kVoiceInstructions;
    // The search for the second placeholder starts two characters on, past the first "%s",
    // otherwise it would find the same one again.
    const auto first = text.find("%s");
    const auto second = text.find("%s", first + 2);
    std::string out;
    // The extra 160 leaves room for the fixed phrase and the level line; it is a size hint, and a
    // longer text would just reallocate.
    out.reserve(text.size() + config.spokenLanguage.size() + 160);
    out.append(text.substr(0, first));
    out.append("in the language with BCP 47 tag ").append(config.spokenLanguage);
    // The text between the placeholders: with first at 10 and second at 50 it starts at 12 and
    // takes 38 characters, up to and including 49.
    out.append(text.substr(first + 2, second - first - 2));
    out.append(levelLine(config.level));
    out.append(text.substr(second + 2));
    return out;
}

nlohmann::json sessionConfiguration(const Options &options, const Config &config)
{
    // Transcription gets just the part before the first hyphen, "pt" for "pt-BR", while the
    // instructions keep the full tag. Without a hyphen find gives npos and substr returns the
    // whole tag.
    const std::string language = config.spokenLanguage.substr(0, config.spokenLanguage.find('-'));
    json tools = json::array({
        functionTool("consult_tutor", kConsultTutorDescription,
            { { "question",
                { { "type", "string" },
                    { "description",
                        "The learner's request in full, in their language, with any context from "
                        "the conversation the tutor needs to understand it." } } } },
            { "question" }),
        functionTool("apply_pending_edit",
            "Apply the pending edit to the learner's file. Only after the learner has clearly agreed out "
            "loud.",
            json::object(), {}),
        functionTool("discard_pending_edit",
            "Drop the pending edit because the learner declined or moved on.", json::object(), {}),
    });
    // The JSON library reads a brace list made up of pairs with a string first as an object and
    // other lists as arrays, so { "audio" } is a one-element array while the double braces further
    // down give objects.
    return json {
        { "type", "realtime" },
        { "model", options.model },
        { "output_modalities", { "audio" } },
        { "instructions", instructions(config) },
        { "tool_choice", "auto" },
        { "tools", std::move(tools) },
        { "audio",
            { { "input",
                  { { "format", pcm24k() },
                      { "transcription",
                          { { "model", options.transcriptionModel }, { "language", language } } },
                      { "noise_reduction", { { "type", "far_field" } } },
                      { "turn_detection", { { "type", "semantic_vad" } } } } },
                { "output", { { "format", pcm24k() }, { "voice", options.voice } } } } },
    };
}

// Builds the WebSocket counterpart of the base URL from its scheme, host, port and fragment. Gives
// none when the base URL does not parse or the model name cannot be escaped.
std::optional<std::string> realtimeUrl(const std::string &baseUrl, const std::string &model)
{
    const provider::UrlParts parts = provider::parseUrl(baseUrl);
    if (!parts.ok)
        return std::nullopt;
    std::string scheme;
    if (parts.scheme == "https")
        scheme = "wss";
    else if (parts.scheme == "http")
        scheme = "ws";
    // Like a URL with an unknown scheme written without one: "//host/...".
    std::string url = scheme.empty() ? "//" : scheme + "://";
    // A colon in the host means an IPv6 address, which needs brackets so that its colons are not
    // taken for the port separator.
    url += parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
    if (!parts.port.empty())
        url += ":" + parts.port;
    url += "/v1/realtime?model=";
    // Escaping keeps characters such as & or # in a model name from ending the query value; a
    // space becomes %20.
    char *escaped = curl_easy_escape(nullptr, model.c_str(), static_cast<int>(model.size()));
    if (!escaped)
        return std::nullopt;
    url += escaped;
    // The buffer belongs to libcurl and is released with curl_free, after its text has been copied
    // into url.
    curl_free(escaped);
    // The fragment goes last, since anything behind the # would no longer be part of the query.
    if (!parts.fragment.empty())
        url += "#" + parts.fragment;
    return url;
}

Minter::Minter(Options options)
    : options_(std::move(options))
{
    // Paths are appended with a leading slash, so a base URL ending in one would otherwise give a
    // double slash.
    options_.baseUrl = provider::withoutTrailingSlashes(options_.baseUrl);
}

// A key that is empty or just white space gives a null pointer, so callers have to test the result
// before use. Otherwise the key is kept as given, not trimmed.
std::unique_ptr<voice::Minter> New(const Options &options)
{
    if (tutoring::trimSpace(options.apiKey).empty())
        return nullptr;
    return std::unique_ptr<voice::Minter>(new Minter(options));
}

// Every failure comes back as ErrVoiceRequestFailed, bare or wrapped with a short cause. The cause
// names at most the status code and does not include the answer's body.
Result<Credentials> Minter::mint(const Context &ctx, const Config &config)
{
    // Fixed on entry, so the time spent on building the body counts against the timeout too.
    const auto deadline = ctx.withDeadline(provider::deadlineAfter(options_.timeout)).deadline().value();
    // The key and the base URL are checked before any request goes out, so bad settings fail
    // without network traffic.
    if (provider::hasControlCharacters(options_.apiKey) || provider::hasControlCharacters(options_.baseUrl))
        return ErrVoiceRequestFailed;
    const std::string url = options_.baseUrl + "/v1/realtime/client_secrets";
    if (!provider::parseUrl(url).ok)
        return ErrVoiceRequestFailed;

    provider::RawObject body;
    // The lifetime is counted from the creation of the secret: ttlSeconds of 60 asks for expiry
    // one minute after that.
    body.set("expires_after", json { { "anchor", "created_at" }, { "seconds", options_.ttlSeconds } });
    body.set("session", sessionConfiguration(options_, config));

    const provider::PostResponse answer
        = provider::postJson(ctx, { url, options_.apiKey, body.text(), deadline, options_.maxBodyBytes });
    // A body that broke off is used as far as it arrived: it then fails to decode below.
    if (answer.failure == provider::PostResponse::Failure::TimedOut
        || answer.failure == provider::PostResponse::Failure::Connection)
        return Error::wrap(ErrVoiceRequestFailed, "connection error");
    // Exactly 200 is accepted; other success codes such as 201 fail as well.
    if (answer.status != 200)
        return Error::wrap(ErrVoiceRequestFailed, "status " + std::to_string(answer.status));

    auto secret = wire::decode<SecretAnswer>(answer.body, wire::Mode::Provider);
    if (!secret || secret->value.empty())
        return Error::wrap(ErrVoiceRequestFailed, "unexpected response");
    auto wsUrl = realtimeUrl(options_.baseUrl, options_.model);
    if (!wsUrl)
        return ErrVoiceRequestFailed;
    // The model is returned along with the URL that already names it, so both come from the same
    // option as the session configuration.
    return Credentials { std::move(secret->value), secret->expiresAt, options_.model, std::move(*wsUrl) };
}

} // namespace nubo::voice::openai
