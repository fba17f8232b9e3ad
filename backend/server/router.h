#pragma once
// The small router of the backend: routes by method and path with `:param` segments, groups that
// share a prefix and middleware, and global middleware around everything. A group with middleware
// answers every request under its prefix that no route matches with 404, after its middleware.

#include "httpapi/context.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::server {

class Router
{
public:
    class Group
    {
    public:
        // A group under this one: the prefix is appended, the middleware inherited.
        Group group(std::string_view prefix, std::vector<httpapi::Middleware> middleware = {});
        void add(std::string_view method, std::string_view path, httpapi::Handler handler);
        const std::string &prefix() const { return m_prefix; }

    private:
        friend class Router;
        Group(Router &router, std::string prefix, std::vector<httpapi::Middleware> middleware);
        Router *m_router;
        std::string m_prefix;
        std::vector<httpapi::Middleware> m_middleware;
    };

    Router();

    // Global middleware, the first added runs outermost; must be added before any route.
    void use(httpapi::Middleware middleware);
    Group group(std::string_view prefix, std::vector<httpapi::Middleware> middleware = {});

    // Runs the request through the matching chain and answers any failure left over.
    void serve(httpapi::Context &ctx) const;

private:
    struct Route
    {
        std::string method;
        std::vector<std::string> segments; // ":name" for a parameter
        httpapi::Handler chain;
    };
    struct CatchAll
    {
        std::string prefix;
        httpapi::Handler chain;
    };

    httpapi::Handler compose(const std::vector<httpapi::Middleware> &group, httpapi::Handler handler) const;
    void addRoute(std::string method, std::string_view path, const std::vector<httpapi::Middleware> &group,
        httpapi::Handler handler);
    void addCatchAll(std::string prefix, const std::vector<httpapi::Middleware> &group);

    std::vector<httpapi::Middleware> m_global;
    std::vector<Route> m_routes;
    std::vector<CatchAll> m_catchAlls; // longest prefix first
    httpapi::Handler m_fallback;
};

// Decodes percent escapes; nullopt for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace nubo::server
