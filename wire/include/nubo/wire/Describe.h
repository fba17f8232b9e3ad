#pragma once
// Field descriptors: each record lists its fields once, and the one generic encoder and decoder
// (Json.h) walk that list. A record type R is described by specialising `Describe<R>`:
//
//   template<> struct Describe<LineRange> {
//       static constexpr std::string_view name = "LineRange";
//       static constexpr auto fields = std::make_tuple(
//           field("start_line", "startLine", &LineRange::startLine),
//           field("end_line", "endLine", &LineRange::endLine));
//   };
//
// Code outside this library (the backend's provider records) describes its own records the same way.

#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace nubo::wire {

// How a field is treated beyond the plain case (always written, required by the lenient reader).
enum FieldFlag : unsigned {
    kPlain = 0,
    // Written and read only by the backend (e.g. "created_at"); the app's reader skips the key
    // without looking at its value and the app's writer never writes it.
    kBackendOnly = 1u << 0,
    // The backend writes this optional text only when it is not empty.
    kBackendOmitEmpty = 1u << 1,
    // The backend writes this field (as text, possibly empty) exactly when the record's `kind`
    // is "propose_edit", and never otherwise.
    kBackendProposeEditOnly = 1u << 2,
    // The text must be one of the learner levels when the app reads it; the backend's strict
    // reader keeps any text for the route's validation.
    kLearnerLevelText = 1u << 3,
    // The backend writes this list only when it is not empty.
    kBackendOmitEmptyList = 1u << 4,
};

// True for "beginner", "intermediate" and "advanced" exactly.
bool isLearnerLevelText(std::string_view text);

template<class Record, class Member>
struct Field {
    using RecordType = Record;
    using MemberType = Member;

    std::string_view key;  // the wire key, snake case
    std::string_view name; // the field name the app's reader matches after key normalisation
    Member Record::*member;
    unsigned flags = kPlain;
    // Strict and provider readers: the value of a missing or null key when not the empty value.
    bool hasDefault = false;
    std::string_view defaultText{};
    bool defaultBool = false;
};

template<class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, std::string_view name, Member Record::*member,
                                      unsigned flags = kPlain)
{
    return Field<Record, Member>{key, name, member, flags};
}

template<class Record>
constexpr Field<Record, std::string> fieldWithDefault(std::string_view key, std::string_view name,
                                                      std::string Record::*member, std::string_view text)
{
    return Field<Record, std::string>{key, name, member, kPlain, true, text, false};
}

template<class Record>
constexpr Field<Record, bool> fieldWithDefault(std::string_view key, std::string_view name,
                                               bool Record::*member, bool value)
{
    return Field<Record, bool>{key, name, member, kPlain, true, {}, value};
}

template<class T>
struct Describe; // specialised per record

template<class T, class = void>
struct IsDescribed : std::false_type {};
template<class T>
struct IsDescribed<T, std::void_t<decltype(Describe<T>::fields)>> : std::true_type {};
template<class T>
inline constexpr bool isDescribed = IsDescribed<T>::value;

// Optional per-record hook run after a strict read (backend rules that span several keys).
template<class T>
struct AfterStrictRead {
    static void apply(T &) {}
};

} // namespace nubo::wire
