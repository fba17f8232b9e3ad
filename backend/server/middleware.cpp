/*
 * Builds the request-handling layers that wrap a handler. Each factory returns a function that
 * gets the context and the next layer; it either calls `next` or ends the request itself. A layer
 * refuses by returning a Failure, which requestLogger turns into an answer through the error
 * handler, or by writing the answer and returning nullopt, as hostGuard does. The request id
 * travels in the response header, so requestID has to run outside the layers that read it back for
 * their log lines.
 */
#include "server/middleware.h"

#include "httpapi/errors.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>
#include <openssl/rand.h>

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace nubo::server {
namespace {

constexpr std::size_t kRequestIDLength = 32;
constexpr std::size_t kStackReportBytes = 4096;
constexpr std::string_view kRequestIDHeader = "X-Request-Id";
constexpr std::string_view kHealthPath = "/api/v1/health";

std::string backtraceText()
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    std::string out;
    // The symbols come as one allocated block, so a single free releases them all. On null the
    // report simply has no stack text.
    if (char **symbols = ::backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i)
            out.append(symbols[i]).push_back('\n');
        std::free(symbols);
    }
    if (out.size() > kStackReportBytes)
        out.resize(kStackReportBytes);
    return out;
}

} // namespace

// Draws letters from a per-thread pool, so no lock is needed. About 48 of 256 bytes are rejected,
// so one 4096-byte block yields roughly 3328 letters, or 104 ids.
std::string newRequestID()
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Random bytes drawn in blocks per thread: one draw per request would cost a system call each.
    thread_local struct
    {
        unsigned char bytes[4096];
        // Starting at the full size marks the pool as spent, so a thread's first call fills it.
        std::size_t used = sizeof bytes;
    } pool;
    std::string id;
    id.reserve(kRequestIDLength);
    while (id.size() < kRequestIDLength) {
        if (pool.used == sizeof pool.bytes) {
            // On failure `used` stays at the end, so the next call tries to refill instead of
            // reusing spent bytes.
            if (RAND_bytes(pool.bytes, sizeof pool.bytes) != 1)
                throw std::runtime_error("no secure random bytes for a request id");
            pool.used = 0;
        }
        const unsigned char r = pool.bytes[pool.used];
        // A spent byte is wiped, so the pool keeps no trace of ids already handed out.
        pool.bytes[pool.used++] = 0;
        // 208 = 4 * 52: rejecting the rest keeps every letter equally likely.
        if (r < 208)
            id.push_back(kLetters[r % 52]);
    }
    return id;
}

// Decides whether a caller's id may be echoed in a header and logged: 1 to 128 ASCII letters,
// digits, dots, underscores or hyphens. Spaces, quotes and line breaks fail, and so does a 129th
// character.
bool isUsableRequestID(std::string_view id)
{
    constexpr std::size_t kLongestID = 128;
    if (id.empty() || id.size() > kLongestID)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-';
    });
}

httpapi::Middleware requestID()
{
    return [](httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
        auto given = ctx.header(kRequestIDHeader);
        // Set before `next` runs, so inner layers and the final answer share one id.
        ctx.response().setHeader(
            kRequestIDHeader, given && isUsableRequestID(*given) ? std::string(*given) : newRequestID());
        return next(ctx);
    };
}

namespace {

// Whether `authority` is host ":" port with a host this server answers for and its own port.
bool namesThisServer(std::string_view authority, std::uint16_t port, const std::string &configuredHost)
{
    // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:8080"
    // gives "[::1]" and "8080". A bare "[::1]" has no port and is turned down before it could be
    // split inside the brackets.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || (authority.front() == '[' && authority.back() == ']'))
        return false;
    const std::string_view host = authority.substr(0, colon);
    // Compared as text, so a missing port or one with a leading zero does not match.
    if (authority.substr(colon + 1) != std::to_string(port))
        return false;
    const auto same = [&](std::string_view name) { return boost::beast::iequals(host, name); };
    if (same("127.0.0.1") || same("localhost") || same("[::1]"))
        return true;
    if (configuredHost.empty())
        return false;
    // A configured "::1" gets brackets to match the form used in an authority; "[::1]" is left as
    // it is.
    const bool bareIPv6 = configuredHost.find(':') != std::string::npos && configuredHost.front() != '[';
    return same(bareIPv6 ? "[" + configuredHost + "]" : configuredHost);
}

// The authority of an absolute-form target ("http://host:port/path"), if it is one.
std::optional<std::string_view> targetAuthority(std::string_view target)
{
    if (target.empty() || target.front() == '/' || target == "*")
        return std::nullopt;
    const auto scheme = target.find("://");
    if (scheme == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = target.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

} // namespace

// The logger is held by reference and must outlive the returned middleware.
httpapi::Middleware hostGuard(const logging::Logger &logger, std::string configuredHost)
{
    return [&logger, configuredHost = std::move(configuredHost)](
               httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
        namespace http = boost::beast::http;
        const auto &head = ctx.head();
        const auto hosts = head.count(http::field::host);
        std::optional<int> refused;
        std::string_view code;
        std::string_view message;
        // Beast writes HTTP/1.1 as 11. From that version exactly one Host is required; HTTP/1.0
        // may omit it but not repeat it. The checks run in order, so a bad Host count gives 400
        // before any name is compared.
        if ((head.version() >= 11 && hosts != 1) || hosts > 1) {
            refused = 400;
        } else if (hosts == 1 && !namesThisServer(head[http::field::host], ctx.localPort(), configuredHost)) {
            refused = 421;
        } else if (auto authority = targetAuthority(head.target());
                   authority && !namesThisServer(*authority, ctx.localPort(), configuredHost)) {
            // An absolute-form target names a host too, so it must pass the same test even when
            // the Host header is fine.
            refused = 421;
        } else if (head.find(http::field::origin) != head.end()) {
            // The mere presence of Origin refuses the request; its value is not looked at.
            refused = 403;
        }
        if (!refused)
            return next(ctx);
        if (*refused == 421) {
            code = "misdirected_request";
        } else if (*refused == 403) {
            code = "forbidden_origin";
        } else {
            code = httpapi::codeForStatus(*refused);
        }
        message = httpapi::reasonPhrase(*refused);
        httpapi::writeError(ctx, *refused, code, message);
        logger.debug()
            .str("method", ctx.method())
            .str("path", ctx.path())
            .i64("status", *refused)
            .str("request_id", ctx.response().header(kRequestIDHeader).value_or(std::string_view()))
            .msg("request refused");
        // The answer is already written; a Failure here would have the error handler write
        // another.
        return std::nullopt;
    };
}

void writeToStandardOutput(std::string_view text)
{
    // One lock for all callers keeps texts from different threads from interleaving.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    logging::writeAll(STDOUT_FILENO, text);
}

httpapi::Middleware recoverPanics(ReportSink report)
{
    return [report = std::move(report)](
               httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
        std::string what;
        try {
            return next(ctx);
        } catch (const std::exception &e) {
            // Copied out because the exception is gone once the catch block ends.
            what = e.what();
        } catch (...) {
            what = "unknown exception";
        }
        report("[PANIC RECOVER] " + what + "\n" + backtraceText());
        // A half-written answer is dropped; the error handler writes the 500 afresh.
        ctx.response() = httpapi::Response { 200,
            { { std::string(kRequestIDHeader), httpapi::ensureRequestID(ctx) } }, {}, false };
        return httpapi::Failure::other(what);
    };
}

httpapi::Middleware requestLogger(const logging::Logger &logger)
{
    return [&logger](httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = next(ctx);
        // The failure is turned into an answer first, so the status and latency below describe
        // what is sent. An exception from `next` would skip the log line, so recoverPanics belongs
        // inside this layer.
        if (outcome)
            httpapi::errorHandler(*outcome, ctx);
        const double latency
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const int status = ctx.response().status;
        // The id the answer carries: a caller's unusable one was replaced and is never logged.
        const auto id = ctx.response().header(kRequestIDHeader);
        // The status is tested first: a health check answering 500 is still logged as an error,
        // while one answering 200 stays at debug level.
        auto event = status > 499 ? logger.error()
            : ctx.path() == kHealthPath ? logger.debug()
                                        : logger.info();
        event.str("method", ctx.method())
            .str("path", ctx.path())
            .i64("status", status)
            .f64("latency", latency)
            .str("request_id", id.value_or(std::string_view()))
            .msg("request");
        return outcome;
    };
}

httpapi::Middleware bodyLimit(std::int64_t limit)
{
    return [limit](httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
        // A declared length over the limit is refused before the handler runs; one equal to it
        // passes. The limit set below also covers bodies that declare no length.
        if (auto declared = ctx.declaredLength(); declared && *declared > static_cast<std::uint64_t>(limit))
            return httpapi::Failure::http(413, "declared body too large");
        ctx.setBodyLimit(limit);
        return next(ctx);
    };
}

httpapi::Middleware rateLimit(std::shared_ptr<RateLimiterStore> store, RequestFilter trusted)
{
    return
        [store = std::move(store), trusted = std::move(trusted)](
            httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
            const bool valid = trusted && trusted(ctx);
            // The prefix gives one address two separate keys, so requests failing the filter don't
            // use up the allowance of those passing it. With no filter set, every request counts
            // as "other".
            if (!store->allow((valid ? "token " : "other ") + ctx.remoteIP()))
                return httpapi::Failure::http(429, "rate limit exceeded");
            return next(ctx);
        };
}

} // namespace nubo::server
