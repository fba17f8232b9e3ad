/*
 * Sends one JSON POST through libcurl and turns its outcome into a failure kind. postJson takes an
 * easy handle from a shared pool, points libcurl's callbacks at an Exchange on its own stack, runs
 * the transfer and judges the result from the curl code together with what the callbacks recorded.
 * CurlDeleter gives the handle back to the pool however postJson returns. Other functions here
 * classify hosts, split URLs and compute deadlines; postJson uses the host and URL ones to keep
 * loopback calls off a proxy.
 */
#include "repositories/provider/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <vector>

namespace nubo::provider {

namespace {

// curl_global_init must run before a transfer and is not thread-safe everywhere, so concurrent
// first requests wait for one call.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange
{
    const Context *ctx = nullptr;
    std::size_t maxBodyBytes = 0;
    bool headersComplete = false;
    bool capReached = false;
    long status = 0;
    std::string body;
};

std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 200 OK": a new header block begins (after a 1xx, another one follows).
        const auto space = line.find(' ');
        // The line is not null-terminated, hence the copy for atol. Statuses below 200 leave
        // headersComplete false: after "HTTP/1.1 100 Continue" and its blank line, the next status
        // line overwrites 100.
        exchange->status
            = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if ((line == "\r\n" || line == "\n") && exchange->status >= 200) {
        exchange->headersComplete = true;
    }
    return size * count;
}

std::size_t onBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const std::size_t n = size * count;
    if (exchange->maxBodyBytes == 0) {
        exchange->body.append(data, n);
        return n;
    }
    // With a cap of 10 and 8 bytes kept, room is 2; a chunk of 5 adds 2 bytes and stops the
    // transfer. A body of exactly 10 bytes is not marked as cut, because n must exceed room. The
    // inner min keeps the unsigned subtraction from wrapping.
    const std::size_t room = exchange->maxBodyBytes - std::min(exchange->maxBodyBytes, exchange->body.size());
    exchange->body.append(data, std::min(room, n));
    if (n > room) {
        exchange->capReached = true;
        return 0; // ends the transfer
    }
    return n;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which is how a cancelled
// context stops a running transfer.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *exchange = static_cast<Exchange *>(user);
    return exchange->ctx->cancelled() ? 1 : 0;
}

// Easy handles keep their connections (and TLS sessions) open after a transfer, so handing
// finished handles to the next request spares each model step a new TLS handshake with the
// provider. A handle is used by one request at a time.
class HandlePool
{
public:
    ~HandlePool()
    {
        for (CURL *handle : idle_)
            curl_easy_cleanup(handle);
    }

    CURL *take()
    {
        {
            std::lock_guard lock(mu_);
            if (!idle_.empty()) {
                CURL *handle = idle_.back();
                idle_.pop_back();
                curl_easy_reset(handle); // options go, live connections stay
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give(CURL *handle)
    {
        std::lock_guard lock(mu_);
        if (idle_.size() < kMaxIdle) {
            idle_.push_back(handle);
            return;
        }
        curl_easy_cleanup(handle);
    }

private:
    static constexpr std::size_t kMaxIdle = 4;
    std::mutex mu_;
    std::vector<CURL *> idle_;
};

HandlePool &pool()
{
    static HandlePool instance;
    return instance;
}

struct CurlDeleter
{
    // Returns the handle instead of closing it; unique_ptr skips the deleter for null, so the pool
    // never receives a null handle.
    void operator()(CURL *curl) const { pool().give(curl); }
};
struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

curl_slist *append(curl_slist *list, const std::string &header)
{
    // On failure curl_slist_append leaves the old list with the caller, so it is freed here; a
    // null result means that nothing is left to free.
    curl_slist *next = curl_slist_append(list, header.c_str());
    if (!next) {
        curl_slist_free_all(list);
        return nullptr;
    }
    return next;
}

} // namespace

bool hasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, a UTF-8 byte such as 0xc3 would be negative where char is signed and
        // count as below 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool isLoopbackHost(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string lower(host);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "localhost" || lower == "localhost.")
        return true;
    in_addr v4 {};
    if (inet_pton(AF_INET, lower.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, lower.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

UrlParts parseUrl(const std::string &url)
{
    UrlParts parts;
    if (hasControlCharacters(url))
        return parts;
    CURLU *handle = curl_url();
    if (!handle)
        return parts;
    auto take = [&](CURLUPart part, std::string &out) {
        char *value = nullptr;
        if (curl_url_get(handle, part, &value, 0) == CURLUE_OK && value) {
            out = value;
            curl_free(value);
            return true;
        }
        return false;
    };
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
        && take(CURLUPART_SCHEME, parts.scheme) && take(CURLUPART_HOST, parts.host)) {
        // Port and fragment are optional, so a failed take just leaves them empty.
        take(CURLUPART_PORT, parts.port);
        take(CURLUPART_FRAGMENT, parts.fragment);
        std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
            [](unsigned char c) { return std::tolower(c); });
        if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
            parts.host = parts.host.substr(1, parts.host.size() - 2);
        parts.ok = !parts.host.empty();
    }
    curl_url_cleanup(handle);
    return parts;
}

std::string withoutTrailingSlashes(std::string_view url)
{
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    return std::string(url);
}

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds limit)
{
    using TimePoint = std::chrono::steady_clock::time_point;
    const TimePoint now = std::chrono::steady_clock::now();
    // The comparison comes before the addition, since a huge limit would overflow the clock's
    // finer ticks in now + limit.
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(TimePoint::max() - now);
    return limit < room ? now + limit : TimePoint::max();
}

PostResponse postJson(const Context &ctx, const PostRequest &request)
{
    using Failure = PostResponse::Failure;
    PostResponse response;
    initCurlOnce();

    // Truncated to whole milliseconds: with 0.9 ms left this is 0 and counts as expired. The check
    // below also matters because libcurl reads a timeout of 0 as no timeout at all.
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        request.deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) {
        response.failure = Failure::TimedOut;
        return response;
    }
    if (ctx.cancelled()) {
        response.failure = Failure::Connection;
        return response;
    }

    std::unique_ptr<CURL, CurlDeleter> curl(pool().take());
    if (!curl) {
        response.failure = Failure::Connection;
        return response;
    }
    curl_slist *list = append(nullptr, "Authorization: Bearer " + request.apiKey);
    if (list)
        list = append(list, "Content-Type: application/json");
    if (list)
        list = append(list, "Expect:"); // no 100-continue round trip for large bodies
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    if (!headers) {
        response.failure = Failure::Connection;
        return response;
    }

    Exchange exchange;
    exchange.ctx = &ctx;
    exchange.maxBodyBytes = request.maxBodyBytes;

    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects are not followed, so a 3xx comes back as the response itself.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps only this pointer, so request.body must stay unchanged until the transfer
    // ends; the explicit size lets it contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    // A proxy's "200 Connection established" must not count as the provider's header block.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    // libcurl calls the progress function only when this is 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    const UrlParts parts = parseUrl(request.url);
    if (parts.ok && isLoopbackHost(parts.host))
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*"); // a proxy from the environment must not see loopback calls

    const CURLcode code = curl_easy_perform(h);
    response.status = exchange.status;
    response.body = std::move(exchange.body);
    response.truncated = exchange.capReached;
    if (code == CURLE_OK)
        return response;
    // Checked first, so a cancelled request reports Connection even when its headers had arrived
    // or the curl code names another error.
    if (code == CURLE_ABORTED_BY_CALLBACK || ctx.cancelled()) {
        response.failure = Failure::Connection;
    } else if (!exchange.headersComplete) {
        // The clock is read too, because an error may surface under another code once the deadline
        // has passed.
        const bool expired
            = code == CURLE_OPERATION_TIMEDOUT || std::chrono::steady_clock::now() >= request.deadline;
        response.failure = expired ? Failure::TimedOut : Failure::Connection;
    } else if (!(code == CURLE_WRITE_ERROR && exchange.capReached)) {
        // Covers a timeout in the middle of the body as well; the write error that onBody provokes
        // at the cap is excepted.
        response.failure = Failure::ReadBody;
    }
    return response;
}

} // namespace nubo::provider
