/*
 * Builds the backend's settings from a table of keys: for each key a non-empty environment
 * variable wins, then the settings file, then the default in the table. The file is found, parsed
 * as YAML and flattened into a map from dotted lower-case keys to texts before the table is
 * walked. A file that cannot be read or a value of the wrong kind ends loading with an error,
 * while certain numbers that are not positive are replaced by defaults. Nothing is logged here;
 * the warnings travel back with the result.
 */
#include "config/config.h"

#include <yaml-cpp/yaml.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace nubo::config {
namespace {

enum class Kind { Text, Integer };

// One row of the settings table. Exactly one of `text` and `integer` is set, matching `kind`; the
// two macros below keep to this, and `load` calls the accessor for the kind without a null check.
struct Key
{
    std::string_view name;
    Kind kind;
    std::string_view defaultValue;
    bool secret;
    std::string *(*text)(Config &);
    std::int64_t *(*integer)(Config &);
};

// A lambda without captures converts to a plain function pointer, so a row holds no state and
// works on whichever Config it is given.
#define NUBO_TEXT(key, sub, member, def, secret)                                                             \
    Key                                                                                                      \
    {                                                                                                        \
        key, Kind::Text, def, secret, [](Config &c) { return &c.sub.member; }, nullptr                       \
    }
// The default is a text here too, because it passes through `parseInteger` like a value from
// outside; a default that is not a whole number would make `load` fail.
#define NUBO_INT(key, sub, member, def)                                                                      \
    Key                                                                                                      \
    {                                                                                                        \
        key, Kind::Integer, def, false, nullptr, [](Config &c) { return &c.sub.member; }                     \
    }

// Names must be in lower case, since `flatten` lower-cases the file's keys and the lookup is
// exact. The defaults for the rate, the tutor timeout and the three connection timeouts are
// repeated as constants in config.h, which `load` uses as replacements, so change both together.
const Key kKeys[] = {
    NUBO_TEXT("api.host", api, host, "127.0.0.1", false),
    NUBO_INT("api.port", api, port, "7337"),
    NUBO_TEXT("api.loglevel", api, logLevel, "info", false),
    NUBO_TEXT("api.body_limit", api, bodyLimit, "10M", false),
    NUBO_INT("api.rate_per_minute", api, ratePerMinute, "30"),
    NUBO_INT("api.header_timeout_ms", api, headerTimeoutMs, "10000"),
    NUBO_INT("api.body_timeout_ms", api, bodyTimeoutMs, "30000"),
    NUBO_INT("api.idle_timeout_ms", api, idleTimeoutMs, "60000"),
    NUBO_TEXT("auth.device_token", auth, deviceToken, "", true),
    NUBO_TEXT("tutor.model", tutor, model, "gpt-6.1-sol", false),
    NUBO_TEXT("tutor.effort", tutor, effort, "low", false),
    NUBO_INT("tutor.max_tokens", tutor, maxTokens, "16000"),
    NUBO_INT("tutor.timeout_seconds", tutor, timeoutSeconds, "90"),
    NUBO_INT("tutor.max_history", tutor, maxHistory, "20"),
    NUBO_INT("tutor.max_tool_rounds", tutor, maxToolRounds, "2"),
    NUBO_TEXT("openai.api_key", openai, apiKey, "", true),
    NUBO_TEXT("openai.base_url", openai, baseURL, kDefaultBaseURL, false),
    NUBO_TEXT("voice.model", voice, model, "gpt-realtime-2.1", false),
    NUBO_TEXT("voice.voice", voice, voice, "marin", false),
    NUBO_TEXT("voice.transcription_model", voice, transcriptionModel, "gpt-4o-mini-transcribe", false),
    NUBO_INT("voice.secret_ttl_seconds", voice, secretTTLSeconds, "120"),
};

#undef NUBO_TEXT
#undef NUBO_INT

// The extensions tried after "config." in each folder, then the bare name.
const std::string_view kExtensions[] = { "json", "toml", "yaml", "yml", "properties", "props", "prop", "hcl",
    "tfvars", "dotenv", "env", "ini" };

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The backward search stops at `begin`, so a text of spaces alone gives an empty string instead of
// running past the start.
std::string trimmed(std::string_view text)
{
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end = std::find_if_not(text.rbegin(), std::string_view::reverse_iterator(begin), isSpace).base();
    return std::string(begin, end);
}

// The value of each scalar in the file under its lower-cased dotted key; a later spelling of
// the same key (in another letter case) wins.
struct FileValue
{
    std::optional<std::string> scalar; // nullopt: a mapping or list, which no setting accepts
};
using FileValues = std::map<std::string, FileValue>;

// Joins nested keys with dots: `api:` holding `Port: 80` is stored as "api.port" with the text
// "80". A top-level key written as `api.port` lands in the same entry.
void flatten(const YAML::Node &node, const std::string &prefix, FileValues &out)
{
    for (const auto &entry : node) {
        if (!entry.first.IsScalar())
            continue;
        const std::string key
            = prefix.empty() ? lower(entry.first.Scalar()) : prefix + "." + lower(entry.first.Scalar());
        const YAML::Node &value = entry.second;
        if (value.IsMap()) {
            // Drops only a scalar or list stored earlier under this very key. Entries below it
            // stay, so `api:` and a later `API:` are merged setting by setting.
            out.erase(key);
            flatten(value, key, out);
        } else if (value.IsScalar()) {
            out[key] = FileValue { value.Scalar() };
        } else if (value.IsNull()) {
            // A key with nothing after its colon counts as unset: it cancels an earlier spelling,
            // and the default can apply again.
            out.erase(key);
        } else {
            // A list is recorded without a text, so that `load` can refuse it rather than quietly
            // fall back to the default.
            out[key] = FileValue { std::nullopt };
        }
    }
}

// The first match wins and files are not merged. Folders come before extensions, so `config.ini`
// in `workdir` beats `config/config.json`, while within one folder `config.json` beats
// `config.yaml`.
std::optional<std::filesystem::path> findFile(const std::filesystem::path &workdir)
{
    for (const auto &folder : { workdir, workdir / "config" }) {
        std::vector<std::filesystem::path> names;
        for (auto ext : kExtensions)
            names.push_back(folder / ("config." + std::string(ext)));
        names.push_back(folder / "config");
        for (const auto &name : names) {
            // With an error code the check returns false for a missing or inaccessible path
            // instead of throwing.
            std::error_code ec;
            // Regular files only: the bare name "config" is also the second folder searched.
            if (std::filesystem::is_regular_file(name, ec))
                return name;
        }
    }
    return std::nullopt;
}

std::variant<FileValues, LoadError> readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    if (in)
        content << in.rdbuf();
    // Copying an empty file sets the fail state on `content`, not on `in`, so an empty file passes
    // this check and reaches the null root below.
    if (!in || in.bad())
        return LoadError { "config: cannot read " + path.string() };
    try {
        const YAML::Node root = YAML::Load(content.str());
        FileValues values;
        // A file that is empty or holds only comments is valid and sets nothing.
        if (root.IsNull())
            return values;
        if (!root.IsMap())
            return LoadError { "config: " + path.string() + " must hold a mapping of settings" };
        flatten(root, "", values);
        return values;
    } catch (const YAML::Exception &e) {
        // The mark names line and column; the message never quotes the file's content.
        return LoadError { "config: cannot parse " + path.string() + ": " + e.what() };
    }
}

// The whole trimmed text must be a number: " +42 " gives 42, but "10M" stops at the M and is
// refused, as is a value outside 64 bits. `from_chars` accepts a minus but neither a plus nor
// leading spaces, hence the preparation.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    std::string t = trimmed(text);
    std::string_view digits = t;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::string environmentName(std::string_view key)
{
    std::string out = "NUBO_";
    for (char c : key)
        out.push_back(c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

bool isLoopbackHost(std::string_view host)
{
    // `inet_pton` needs a terminated string, which a view does not promise. Removing the brackets
    // lets "[::1]" be tested as "::1".
    std::string h(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    if (lower(h) == "localhost")
        return true;
    in_addr v4 {};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Variables are read at each call of the returned function, not when it is made, and the text is
// copied out of the environment's own storage.
Environment processEnvironment()
{
    return [](const std::string &name) -> std::optional<std::string> {
        if (const char *value = std::getenv(name.c_str()))
            return std::string(value);
        return std::nullopt;
    };
}

// The first error ends loading and the partly filled result is dropped. The table drives the
// lookups, so keys in the file that it does not name are ignored.
std::variant<Loaded, LoadError> load(const Environment &env, const std::filesystem::path &workdir)
{
    FileValues file;
    if (auto path = findFile(workdir)) {
        auto read = readFile(*path);
        if (auto *error = std::get_if<LoadError>(&read))
            return *error;
        file = std::move(std::get<FileValues>(read));
    }

    Loaded loaded;
    for (const Key &key : kKeys) {
        std::optional<std::string> value;
        // An empty variable counts as unset and cannot blank out a value from the file. An empty
        // text in the file, by contrast, is taken as given.
        if (auto fromEnv = env(environmentName(key.name)); fromEnv && !fromEnv->empty()) {
            value = std::move(fromEnv);
        } else if (auto it = file.find(std::string(key.name)); it != file.end()) {
            // Reached only when the environment gives no value, so a variable can override a list
            // in the file without an error.
            if (!it->second.scalar)
                return LoadError { "config: " + std::string(key.name) + " must be a single value" };
            value = it->second.scalar;
        } else {
            value = std::string(key.defaultValue);
        }

        if (key.kind == Kind::Text) {
            *key.text(loaded.config) = std::move(*value);
            continue;
        }
        auto number = parseInteger(*value);
        if (!number) {
            std::string message = "config: " + std::string(key.name) + " must be a whole number";
            if (!key.secret)
                message += ", not \"" + *value + "\"";
            return LoadError { message };
        }
        *key.integer(loaded.config) = *number;
    }

    Config &c = loaded.config;
    if (c.api.ratePerMinute <= 0) {
        loaded.warnings.push_back(
            "api.rate_per_minute must be positive; using " + std::to_string(kDefaultRatePerMinute));
        c.api.ratePerMinute = kDefaultRatePerMinute;
    }
    if (c.tutor.timeoutSeconds <= 0) {
        loaded.warnings.push_back(
            "tutor.timeout_seconds must be positive; using " + std::to_string(kDefaultTutorTimeoutSeconds));
        c.tutor.timeoutSeconds = kDefaultTutorTimeoutSeconds;
    }
    // The pointers lead into `loaded.config`, so the loop corrects the settings in place: a header
    // timeout of -5 becomes 10000 and adds one warning.
    const std::pair<std::int64_t *, std::pair<std::string_view, std::int64_t>> timeouts[] = {
        { &c.api.headerTimeoutMs, { "api.header_timeout_ms", kDefaultHeaderTimeoutMs } },
        { &c.api.bodyTimeoutMs, { "api.body_timeout_ms", kDefaultBodyTimeoutMs } },
        { &c.api.idleTimeoutMs, { "api.idle_timeout_ms", kDefaultIdleTimeoutMs } },
    };
    for (const auto &[value, setting] : timeouts) {
        if (*value <= 0) {
            loaded.warnings.push_back(
                std::string(setting.first) + " must be positive; using " + std::to_string(setting.second));
            *value = setting.second;
        }
    }
    // This only warns and does not stop start-up. Names are not resolved, so a host name other
    // than "localhost" also brings the warning.
    if (!isLoopbackHost(c.api.host))
        loaded.warnings.push_back(
            "api.host is not a loopback address; the API can be reached from other machines");
    return loaded;
}

// Asking with an error code turns a working directory that cannot be determined into a LoadError
// instead of an exception.
std::variant<Loaded, LoadError> newConfig()
{
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec)
        return LoadError { "config: cannot read the working directory: " + ec.message() };
    return load(processEnvironment(), cwd);
}

} // namespace nubo::config
