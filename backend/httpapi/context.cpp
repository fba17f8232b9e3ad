/*
 * Implements the lookups on a request and the header list of its response. The views returned by
 * the lookups point into stored data, so they hold only while that data is unchanged.
 */
#include "httpapi/context.h"

#include <boost/beast/core/string.hpp>

namespace nubo::httpapi {

void Response::setHeader(std::string_view name, std::string value)
{
    std::erase_if(headers, [&](const auto &h) { return boost::beast::iequals(h.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string_view> Response::header(std::string_view name) const
{
    for (const auto &h : headers) {
        if (boost::beast::iequals(h.first, name))
            return std::string_view(h.second);
    }
    return std::nullopt;
}

// The head and the body source are kept by reference and must outlive the Context.
Context::Context(const Head &head, std::string rawPath, std::string path, std::string rawQuery,
    std::string remoteIP, BodySource &body, nubo::Context cancel)
    : m_head(head)
    , m_method(head.method_string())
    , m_rawPath(std::move(rawPath))
    , m_path(std::move(path))
    , m_rawQuery(std::move(rawQuery))
    , m_remoteIP(std::move(remoteIP))
    , m_body(body)
    , m_cancel(std::move(cancel))
{ }

// Names are compared exactly, without percent decoding. In "a=1&pretty" the last pair has no '=',
// so the whole pair is its name.
bool Context::hasQueryParam(std::string_view name) const
{
    std::string_view rest = m_rawQuery;
    while (!rest.empty()) {
        const auto amp = rest.find_first_of("&;");
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.substr(0, pair.find('=')) == name)
            return true;
    }
    return false;
}

std::optional<std::string_view> Context::header(std::string_view name) const
{
    auto it = m_head.find(name);
    if (it == m_head.end())
        return std::nullopt;
    return std::string_view(it->value().data(), it->value().size());
}

// A missing parameter and an empty one look the same to the caller.
std::string_view Context::param(std::string_view name) const
{
    for (const auto &p : m_params) {
        if (p.first == name)
            return p.second;
    }
    return {};
}

// The limit in force at the first call decides; setting another one later changes nothing. A
// failure is kept like a body, so the source is not asked again.
const std::variant<std::string, Failure> &Context::readBody()
{
    if (!m_bodyResult)
        m_bodyResult = m_body.readBody(m_bodyLimit);
    return *m_bodyResult;
}

} // namespace nubo::httpapi
