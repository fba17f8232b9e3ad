#pragma once
// The one JSON encoder and decoder of wire records, driven by the field descriptors.
//
// Reading has three modes:
//  - Lenient (the app reading the backend and the editor): keys normalised from snake case,
//    unknown keys ignored, every non-optional key present, non-null and of the right type;
//    optional keys missing or null are absent; backend-only keys are skipped unseen.
//  - Strict (the backend reading requests): exact keys, unknown keys refused at every depth,
//    a missing or null key takes its stated default or the empty value.
//  - Provider (the backend reading the provider's replies): keys matched without regard to
//    letter case, unknown keys ignored, missing or null = default or empty.
// No mode coerces a type: `true`, `1.7`, `1e3` or an integer above 2^63-1 is not an integer, `0`
// is not a boolean. Nothing here throws; every failure is a value.
//
// Writing has two sides: App (every non-optional field, optional fields when present, never a
// backend-only field) and Backend (the backend's write rules: optional fields left out when
// absent, `kBackendOmitEmpty` texts only when not empty, `kBackendProposeEditOnly` texts exactly
// for "propose_edit"). Keys come out in alphabetical order. null is never written.

#include <nubo/wire/Base64.h>
#include <nubo/wire/Describe.h>
#include <nubo/wire/Utf8.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace nubo::wire {

enum class Mode { Lenient, Strict, Provider };
enum class Side { App, Backend };

struct DecodeError {
    enum class Kind {
        Syntax,       // not JSON
        TrailingData, // something after the one JSON value
        UnknownKey,   // strict mode: a key the record does not have
        MissingKey,   // lenient mode: a required key is missing
        Null,         // lenient mode: a required key is null
        WrongType,    // a value of the wrong JSON type (or a number that is not a 64-bit integer)
        BadBase64,
        BadEnum, // lenient mode: a learner level that is none of the three
    };
    Kind kind = Kind::Syntax;
    std::string path; // JSON path of the fault, e.g. "editor_context.diagnostics[2].severity"
    std::string detail;

    std::string message() const;
};

struct EncodeError {
    std::string path; // the field whose text is not valid UTF-8
    std::string message() const;
};

template<class T>
class Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(DecodeError error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const DecodeError &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, DecodeError> m_state;
};

class EncodeResult {
public:
    EncodeResult(std::string text) : m_state(std::move(text)) {}
    EncodeResult(EncodeError error) : m_state(std::move(error)) {}
    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const std::string &value() const & { return std::get<0>(m_state); }
    std::string &&value() && { return std::get<0>(std::move(m_state)); }
    const EncodeError &error() const { return std::get<1>(m_state); }

private:
    std::variant<std::string, EncodeError> m_state;
};

// The app reader's key normalisation: "file_path" -> "filePath", "FILE_PATH" -> "filePath",
// leading and trailing underscores kept, a key without inner "_" unchanged.
std::string convertFromSnakeCase(std::string_view key);

// Parses one JSON document; anything after it (besides white space) is TrailingData.
Result<nlohmann::json> parseDocument(std::string_view bytes);

namespace detail {

template<class T>
struct IsOptional : std::false_type {};
template<class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template<class T>
struct IsVector : std::false_type {};
template<class T>
struct IsVector<std::vector<T>> : std::true_type {};

DecodeError makeError(DecodeError::Kind kind, std::string path, std::string detail = {});
std::string joinPath(const std::string &parent, std::string_view key);
std::string indexPath(const std::string &parent, std::size_t index);
bool keyMatches(Mode mode, std::string_view jsonKey, std::string_view wireKey, std::string_view fieldName);

// Reads one value of type M from `value` (never null here).
template<class M>
std::optional<DecodeError> readValue(nlohmann::json &value, M &out, Mode mode, const std::string &path,
                                     unsigned flags);

template<class T>
std::optional<DecodeError> readRecord(nlohmann::json &value, T &out, Mode mode, const std::string &path);

template<class M>
std::optional<DecodeError> readValue(nlohmann::json &value, M &out, Mode mode, const std::string &path,
                                     unsigned flags)
{
    using K = DecodeError::Kind;
    if constexpr (std::is_same_v<M, std::string>) {
        if (!value.is_string())
            return makeError(K::WrongType, path, "expected a string");
        out = std::move(value.get_ref<std::string &>());
        if (mode == Mode::Lenient && (flags & kLearnerLevelText)) {
            if (!isLearnerLevelText(out))
                return makeError(K::BadEnum, path, "not a learner level");
        }
        return std::nullopt;
    } else if constexpr (std::is_same_v<M, bool>) {
        if (!value.is_boolean())
            return makeError(K::WrongType, path, "expected a boolean");
        out = value.get<bool>();
        return std::nullopt;
    } else if constexpr (std::is_same_v<M, std::int64_t>) {
        if (value.is_number_integer() && !value.is_number_unsigned()) {
            out = value.get<std::int64_t>();
            return std::nullopt;
        }
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
                out = static_cast<std::int64_t>(u);
                return std::nullopt;
            }
        }
        return makeError(K::WrongType, path, "expected a 64-bit integer");
    } else if constexpr (std::is_same_v<M, double>) {
        if (!value.is_number())
            return makeError(K::WrongType, path, "expected a number");
        out = value.get<double>();
        return std::nullopt;
    } else if constexpr (std::is_same_v<M, Bytes>) {
        if (!value.is_string())
            return makeError(K::WrongType, path, "expected a base64 string");
        auto decoded = base64Decode(value.get_ref<const std::string &>());
        if (!decoded)
            return makeError(K::BadBase64, path, "invalid base64");
        out = std::move(*decoded);
        return std::nullopt;
    } else if constexpr (std::is_same_v<M, nlohmann::json>) {
        out = std::move(value);
        return std::nullopt;
    } else if constexpr (IsVector<M>::value) {
        if (!value.is_array())
            return makeError(K::WrongType, path, "expected an array");
        M list;
        list.resize(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto &element = value[i];
            const std::string elementPath = indexPath(path, i);
            if (element.is_null()) {
                if (mode == Mode::Lenient)
                    return makeError(K::Null, elementPath, "null element");
                continue; // strict/provider: the empty value
            }
            if (auto error = readValue(element, list[i], mode, elementPath, flags))
                return error;
        }
        out = std::move(list);
        return std::nullopt;
    } else {
        static_assert(isDescribed<M>, "field type has no descriptor");
        return readRecord(value, out, mode, path);
    }
}

template<class Record, class Member>
std::optional<DecodeError> readField(nlohmann::json &object, Record &record, const Field<Record, Member> &f,
                                     Mode mode, const std::string &parentPath)
{
    using K = DecodeError::Kind;
    const std::string path = joinPath(parentPath, f.key);
    if (mode == Mode::Lenient && (f.flags & kBackendOnly))
        return std::nullopt;

    nlohmann::json *found = nullptr;
    if (mode == Mode::Strict) {
        auto it = object.find(f.key);
        if (it != object.end())
            found = &*it;
    } else {
        // Several keys may map to one field ("file_path" and "filePath"); the last one wins, as
        // with duplicate keys.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (keyMatches(mode, it.key(), f.key, f.name))
                found = &it.value();
        }
    }

    Member &out = record.*(f.member);
    const bool missing = found == nullptr || found->is_null();
    if (missing) {
        if constexpr (IsOptional<Member>::value) {
            out.reset();
            return std::nullopt;
        } else {
            if (mode == Mode::Lenient)
                return makeError(found ? K::Null : K::MissingKey, path, found ? "null" : "missing");
            out = Member{};
            if constexpr (std::is_same_v<Member, std::string>) {
                if (f.hasDefault)
                    out = std::string(f.defaultText);
            } else if constexpr (std::is_same_v<Member, bool>) {
                if (f.hasDefault)
                    out = f.defaultBool;
            }
            return std::nullopt;
        }
    }
    if constexpr (IsOptional<Member>::value) {
        typename Member::value_type inner{};
        if (auto error = readValue(*found, inner, mode, path, f.flags))
            return error;
        out = std::move(inner);
        return std::nullopt;
    } else {
        return readValue(*found, out, mode, path, f.flags);
    }
}

template<class T>
bool hasField(std::string_view key)
{
    bool known = false;
    std::apply([&](const auto &...f) { ((known = known || f.key == key), ...); }, Describe<T>::fields);
    return known;
}

template<class T>
std::optional<DecodeError> readRecord(nlohmann::json &value, T &out, Mode mode, const std::string &path)
{
    using K = DecodeError::Kind;
    if (!value.is_object())
        return makeError(K::WrongType, path, "expected an object");
    if (mode == Mode::Strict) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!hasField<T>(it.key()))
                return makeError(K::UnknownKey, joinPath(path, it.key()), "unknown key");
        }
    }
    std::optional<DecodeError> error;
    std::apply(
        [&](const auto &...f) {
            ((error = error ? error : readField(value, out, f, mode, path)), ...);
        },
        Describe<T>::fields);
    if (!error && mode == Mode::Strict)
        AfterStrictRead<T>::apply(out);
    return error;
}

// --- writing -------------------------------------------------------------------------------

template<class M>
std::optional<EncodeError> writeValue(const M &value, nlohmann::json &out, Side side, const std::string &path);

template<class T>
std::optional<EncodeError> writeRecord(const T &record, nlohmann::json &out, Side side, const std::string &path);

template<class M>
std::optional<EncodeError> writeValue(const M &value, nlohmann::json &out, Side side, const std::string &path)
{
    if constexpr (std::is_same_v<M, std::string>) {
        if (!isValidUtf8(value))
            return EncodeError{path};
        out = value;
    } else if constexpr (std::is_same_v<M, bool> || std::is_same_v<M, std::int64_t> || std::is_same_v<M, double>) {
        out = value;
    } else if constexpr (std::is_same_v<M, Bytes>) {
        out = base64Encode(value);
    } else if constexpr (std::is_same_v<M, nlohmann::json>) {
        out = value;
    } else if constexpr (IsVector<M>::value) {
        out = nlohmann::json::array();
        auto &array = out.get_ref<nlohmann::json::array_t &>();
        array.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            array.emplace_back();
            if (auto error = writeValue(value[i], array.back(), side, indexPath(path, i)))
                return error;
        }
    } else {
        static_assert(isDescribed<M>, "field type has no descriptor");
        return writeRecord(value, out, side, path);
    }
    return std::nullopt;
}

template<class Record, class Member>
std::optional<EncodeError> writeField(const Record &record, const Field<Record, Member> &f, nlohmann::json &object,
                                      Side side, const std::string &parentPath)
{
    const Member &value = record.*(f.member);
    const std::string path = joinPath(parentPath, f.key);
    if (side == Side::App && (f.flags & kBackendOnly))
        return std::nullopt;
    if (side == Side::Backend) {
        if constexpr (requires { record.kind; }) {
            if (f.flags & kBackendProposeEditOnly) {
                if (record.kind != "propose_edit")
                    return std::nullopt;
                if constexpr (IsOptional<Member>::value)
                    return writeValue(value.value_or(typename Member::value_type{}), object[f.key], side, path);
            }
        }
        if constexpr (IsVector<Member>::value) {
            if ((f.flags & kBackendOmitEmptyList) && value.empty())
                return std::nullopt;
        }
        if constexpr (IsOptional<Member>::value) {
            if constexpr (std::is_same_v<typename Member::value_type, std::string>) {
                if ((f.flags & kBackendOmitEmpty) && value && value->empty())
                    return std::nullopt;
            }
        }
    }
    if constexpr (IsOptional<Member>::value) {
        if (!value)
            return std::nullopt;
        return writeValue(*value, object[f.key], side, path);
    } else {
        return writeValue(value, object[f.key], side, path);
    }
}

template<class T>
std::optional<EncodeError> writeRecord(const T &record, nlohmann::json &out, Side side, const std::string &path)
{
    out = nlohmann::json::object();
    std::optional<EncodeError> error;
    std::apply([&](const auto &...f) { ((error = error ? error : writeField(record, f, out, side, path)), ...); },
               Describe<T>::fields);
    return error;
}

} // namespace detail

// Reads a described record (or a list of them) from an already parsed JSON value, which may be
// consumed.
template<class T>
Result<T> fromJson(nlohmann::json value, Mode mode)
{
    T out{};
    if (value.is_null() && mode == Mode::Lenient)
        return detail::makeError(DecodeError::Kind::Null, "", "null");
    if (value.is_null())
        return out;
    if (auto error = detail::readValue(value, out, mode, "", 0))
        return std::move(*error);
    return out;
}

// Reads a described record from JSON bytes: one document, nothing after it.
template<class T>
Result<T> decode(std::string_view bytes, Mode mode)
{
    auto document = parseDocument(bytes);
    if (!document)
        return document.error();
    return fromJson<T>(std::move(document).value(), mode);
}

template<class T>
std::variant<nlohmann::json, EncodeError> toJson(const T &value, Side side)
{
    nlohmann::json out;
    if (auto error = detail::writeValue(value, out, side, ""))
        return *error;
    return out;
}

// Writes a described record (or a list of them) as compact UTF-8 JSON.
template<class T>
EncodeResult encode(const T &value, Side side)
{
    auto json = toJson(value, side);
    if (auto *error = std::get_if<EncodeError>(&json))
        return *error;
    return std::get<nlohmann::json>(json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace nubo::wire
