#include "server/middleware.h"

#include "httpapi/errors.h"

#include <openssl/rand.h>

#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace nubo::server {
namespace {

constexpr std::size_t kRequestIDLength = 32;
constexpr std::size_t kStackReportBytes = 4096;
constexpr std::string_view kRequestIDHeader = "X-Request-Id";

std::string backtraceText()
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    std::string out;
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

std::string newRequestID()
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Random bytes drawn in blocks per thread: one draw per request would cost a system call each.
    thread_local struct
    {
        unsigned char bytes[4096];
        std::size_t used = sizeof bytes;
    } pool;
    std::string id;
    id.reserve(kRequestIDLength);
    while (id.size() < kRequestIDLength) {
        if (pool.used == sizeof pool.bytes) {
            if (RAND_bytes(pool.bytes, sizeof pool.bytes) != 1)
                throw std::runtime_error("no secure random bytes for a request id");
            pool.used = 0;
        }
        const unsigned char r = pool.bytes[pool.used];
        pool.bytes[pool.used++] = 0;
        // 208 = 4 * 52: rejecting the rest keeps every letter equally likely.
        if (r < 208)
            id.push_back(kLetters[r % 52]);
    }
    return id;
}

httpapi::Middleware requestID()
{
    return [](httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
        auto given = ctx.header(kRequestIDHeader);
        ctx.response().setHeader(
            kRequestIDHeader, given && !given->empty() ? std::string(*given) : newRequestID());
        return next(ctx);
    };
}

void writeToStandardOutput(std::string_view text)
{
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
        if (outcome)
            httpapi::errorHandler(*outcome, ctx);
        const double latency
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const int status = ctx.response().status;
        auto id = ctx.header(kRequestIDHeader);
        if (!id || id->empty())
            id = ctx.response().header(kRequestIDHeader);
        auto event = status > 499 ? logger.error() : logger.info();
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
        if (auto declared = ctx.declaredLength(); declared && *declared > static_cast<std::uint64_t>(limit))
            return httpapi::Failure::http(413, "declared body too large");
        ctx.setBodyLimit(limit);
        return next(ctx);
    };
}

httpapi::Middleware rateLimit(std::shared_ptr<RateLimiterStore> store)
{
    return
        [store = std::move(store)](httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
            if (!store->allow(ctx.remoteIP()))
                return httpapi::Failure::http(429, "rate limit exceeded");
            return next(ctx);
        };
}

} // namespace nubo::server
