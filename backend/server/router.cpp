/*
 * Turns a request into one call of a handler chain built beforehand. Registration wraps each
 * handler in its group's and the global middleware, so serve() only has to pick: the first
 * matching route in the order added, else the catch-all with the longest prefix, else the
 * fallback. A failure that the chain returns goes to the error handler. Chains copy the global
 * middleware when they are composed, which is why use() has to come before routes and groups.
 */
#include "server/router.h"

#include <nubo/wire/Hex.h>

#include "httpapi/errors.h"

#include <algorithm>

namespace nubo::server {
namespace {

httpapi::Outcome notFound(httpapi::Context &)
{
    return httpapi::Failure::http(404);
}

// The views point into the caller's text, which must outlive them. "/a/b" gives "a" and "b", "/a/"
// gives "a" and an empty segment, and both "" and "/" give one empty segment, so a trailing slash
// matters for matching.
std::vector<std::string_view> splitPath(std::string_view path)
{
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    while (true) {
        const auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

using nubo::wire::hexDigitValue;

} // namespace

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two characters must follow the percent sign: "%4" is refused, while "%41" becomes 4 * 16
        // + 1 = 65, the letter A.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexDigitValue(text[i + 1]);
        const int lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

Router::Group::Group(Router &router, std::string prefix, std::vector<httpapi::Middleware> middleware)
    : m_router(&router)
    , m_prefix(std::move(prefix))
    , m_middleware(std::move(middleware))
{
    // Without middleware no catch-all is added, and unmatched paths under the prefix fall to a
    // shorter catch-all or the fallback.
    if (!m_middleware.empty())
        m_router->addCatchAll(m_prefix, m_middleware);
}

Router::Group Router::Group::group(std::string_view prefix, std::vector<httpapi::Middleware> middleware)
{
    std::vector<httpapi::Middleware> all = m_middleware;
    all.insert(all.end(), middleware.begin(), middleware.end());
    return Group(*m_router, m_prefix + std::string(prefix), std::move(all));
}

void Router::Group::add(std::string_view method, std::string_view path, httpapi::Handler handler)
{
    m_router->addRoute(std::string(method), m_prefix + std::string(path), m_middleware, std::move(handler));
}

Router::Router()
{
    m_fallback = compose({}, notFound);
}

void Router::use(httpapi::Middleware middleware)
{
    m_global.push_back(std::move(middleware));
    // The fallback was composed with the earlier global middleware, so it is built again to
    // include the new one.
    m_fallback = compose({}, notFound);
}

Router::Group Router::group(std::string_view prefix, std::vector<httpapi::Middleware> middleware)
{
    return Group(*this, std::string(prefix), std::move(middleware));
}

httpapi::Handler Router::compose(
    const std::vector<httpapi::Middleware> &group, httpapi::Handler handler) const
{
    std::vector<httpapi::Middleware> all = m_global;
    all.insert(all.end(), group.begin(), group.end());
    // Wraps from the inside out: with global G and group middleware A the result is G(A(handler)),
    // so G runs first and decides whether the rest runs.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        handler = [middleware = *it, next = std::move(handler)](
                      httpapi::Context &ctx) { return middleware(ctx, next); };
    }
    return handler;
}

void Router::addRoute(std::string method, std::string_view path,
    const std::vector<httpapi::Middleware> &group, httpapi::Handler handler)
{
    Route route;
    route.method = std::move(method);
    for (auto segment : splitPath(path))
        route.segments.emplace_back(segment);
    route.chain = compose(group, std::move(handler));
    m_routes.push_back(std::move(route));
}

void Router::addCatchAll(std::string prefix, const std::vector<httpapi::Middleware> &group)
{
    m_catchAlls.push_back(CatchAll { std::move(prefix), compose(group, notFound) });
    // Being stable, the sort keeps equally long prefixes in the order added, and the first of two
    // equal prefixes wins.
    std::stable_sort(m_catchAlls.begin(), m_catchAlls.end(),
        [](const CatchAll &a, const CatchAll &b) { return a.prefix.size() > b.prefix.size(); });
}

void Router::serve(httpapi::Context &ctx) const
{
    const std::string &path = ctx.rawPath();
    const auto segments = splitPath(path);
    const httpapi::Handler *chain = nullptr;
    for (const Route &route : m_routes) {
        // A known path with another method is no match either and ends at a catch-all or the
        // fallback.
        if (route.method != ctx.method() || route.segments.size() != segments.size())
            continue;
        std::vector<std::pair<std::string, std::string>> params;
        bool matches = true;
        for (std::size_t i = 0; i < segments.size() && matches; ++i) {
            const std::string &want = route.segments[i];
            if (!want.empty() && want.front() == ':') {
                // Decoding comes after splitting, so "%2F" puts a slash into the value without
                // adding a segment. A malformed escape is passed on as it came.
                params.emplace_back(
                    want.substr(1), percentDecode(segments[i]).value_or(std::string(segments[i])));
            } else {
                matches = want == segments[i];
            }
        }
        if (matches) {
            ctx.setParams(std::move(params));
            chain = &route.chain;
            break;
        }
    }
    if (!chain) {
        for (const CatchAll &c : m_catchAlls) {
            // The prefix "/api" covers "/api" and "/api/x" but not "/apix".
            if (path == c.prefix
                || (path.size() > c.prefix.size() && path.compare(0, c.prefix.size(), c.prefix) == 0
                    && path[c.prefix.size()] == '/')) {
                chain = &c.chain;
                break;
            }
        }
    }
    if (!chain)
        chain = &m_fallback;
    if (auto failure = (*chain)(ctx))
        httpapi::errorHandler(*failure, ctx);
}

} // namespace nubo::server
