/*
 * Words the decode and encode errors, parses text into a JSON document, and supplies the key
 * matching and path building for decoding records. Parse failures come back as a DecodeError in
 * the Result instead of an exception. The matching depends on the mode, and the lenient one relies
 * on convertFromSnakeCase to turn a key into a field name.
 */
#include <nubo/wire/Json.h>

#include <cctype>

namespace nubo::wire {

std::string DecodeError::message() const
{
    std::string kindText;
    switch (kind) {
    case Kind::Syntax:
        kindText = "malformed JSON";
        break;
    case Kind::TrailingData:
        kindText = "data after the JSON value";
        break;
    case Kind::UnknownKey:
        kindText = "unknown key";
        break;
    case Kind::MissingKey:
        kindText = "missing key";
        break;
    case Kind::Null:
        kindText = "null value";
        break;
    case Kind::WrongType:
        kindText = "wrong type";
        break;
    case Kind::BadBase64:
        kindText = "invalid base64";
        break;
    case Kind::BadEnum:
        kindText = "unknown value";
        break;
    }
    std::string out = kindText;
    if (!path.empty())
        out += " at " + path;
    // A syntax error with no path reads "malformed JSON (at byte 5)"; for the two key kinds the
    // detail is left out.
    if (!detail.empty() && kind != Kind::UnknownKey && kind != Kind::MissingKey)
        out += " (" + detail + ")";
    return out;
}

std::string EncodeError::message() const
{
    return "text is not valid UTF-8 at " + (path.empty() ? std::string("the top level") : path);
}

// Keeps leading and trailing underscores and skips empty words: "_file__path_" becomes
// "_filePath_". A key with no inner underscore returns unchanged, so "URL" keeps its case while
// "MY_URL" becomes "myUrl".
std::string convertFromSnakeCase(std::string_view key)
{
    std::size_t first = 0;
    while (first < key.size() && key[first] == '_')
        ++first;
    if (first == key.size())
        return std::string(key);
    std::size_t last = key.size();
    while (last > first && key[last - 1] == '_')
        --last;
    const std::string_view inner = key.substr(first, last - first);
    if (inner.find('_') == std::string_view::npos)
        return std::string(key);

    std::string out(key.substr(0, first));
    bool firstWord = true;
    std::size_t pos = 0;
    while (pos <= inner.size()) {
        std::size_t end = inner.find('_', pos);
        if (end == std::string_view::npos)
            end = inner.size();
        const std::string_view word = inner.substr(pos, end - pos);
        if (!word.empty()) {
            for (std::size_t i = 0; i < word.size(); ++i) {
                // The cast matters because std::toupper and std::tolower are undefined for
                // negative values, which a plain char can hold.
                const auto c = static_cast<unsigned char>(word[i]);
                const bool upper = !firstWord && i == 0;
                out.push_back(static_cast<char>(upper ? std::toupper(c) : std::tolower(c)));
            }
            firstWord = false;
        }
        pos = end + 1;
    }
    out.append(key.substr(last));
    return out;
}

Result<nlohmann::json> parseDocument(std::string_view bytes)
{
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::parse_error &e) {
        const std::string what = e.what();
        // Trailing data is told apart by the library's message wording, so check this text when
        // upgrading the library; a reworded message would turn the kind into Syntax.
        const bool trailing = what.find("expected end of input") != std::string::npos;
        return detail::makeError(trailing ? DecodeError::Kind::TrailingData : DecodeError::Kind::Syntax, "",
                                 "at byte " + std::to_string(e.byte));
    } catch (const std::exception &) {
        // Any other std::exception, such as std::bad_alloc, also ends up as Syntax, with no byte
        // position.
        return detail::makeError(DecodeError::Kind::Syntax, "", "");
    }
}

namespace detail {

DecodeError makeError(DecodeError::Kind kind, std::string path, std::string detail)
{
    return DecodeError{kind, std::move(path), std::move(detail)};
}

std::string joinPath(const std::string &parent, std::string_view key)
{
    if (parent.empty())
        return std::string(key);
    std::string out;
    out.reserve(parent.size() + 1 + key.size());
    out.append(parent).push_back('.');
    out.append(key);
    return out;
}

// Composes with joinPath: "actions" and 0 give "actions[0]", and joining "range" gives
// "actions[0].range".
std::string indexPath(const std::string &parent, std::size_t index)
{
    return parent + "[" + std::to_string(index) + "]";
}

// For file_path, Provider also takes "File_Path", and Lenient takes "file_path" or "filePath" but
// not "FilePath". Outside Strict, two different keys in one object can therefore match the same
// field.
bool keyMatches(Mode mode, std::string_view jsonKey, std::string_view wireKey, std::string_view fieldName)
{
    switch (mode) {
    case Mode::Strict:
        return jsonKey == wireKey;
    case Mode::Provider:
        if (jsonKey.size() != wireKey.size())
            return false;
        for (std::size_t i = 0; i < jsonKey.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(jsonKey[i])) !=
                std::tolower(static_cast<unsigned char>(wireKey[i])))
                return false;
        }
        return true;
    case Mode::Lenient:
        // The conversion would return such a key unchanged, so this only saves building a string.
        if (jsonKey.find('_') == std::string_view::npos)
            return jsonKey == fieldName;
        return convertFromSnakeCase(jsonKey) == fieldName;
    }
    return false;
}

} // namespace detail
} // namespace nubo::wire
