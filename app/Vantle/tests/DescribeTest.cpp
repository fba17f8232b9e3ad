/*
 * Checks the words a Strings table gives for an error, whether describe() gets the error itself or
 * an exception_ptr holding it. A backend error is worded by its code or its message, other errors
 * by their own description or what(), and an error with nothing to say gets a fixed text from the
 * table. One test also changes the current language, which is static L10n state, and sets English
 * again at its end.
 */
#include "text/L10n.h"
#include "text/Strings.h"

#include <NuboCore/AppError.h>
#include <NuboCore/BackendError.h>
#include <NuboCore/NuboError.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

using namespace Qt::Literals::StringLiterals;
using nubo::BackendError;
using vantle::AppLanguage;
using vantle::Strings;

namespace {

// Stands for the app's own error types: described from the current table when asked.
class SampleError : public std::runtime_error, public nubo::AppError
{
public:
    SampleError()
        : std::runtime_error("sample")
    { }
    // Looks the table up at the time of the call, so the words follow L10n::setCurrent() and not
    // the table whose describe() was called.
    QString localizedDescription() const override { return vantle::L10n::current().fallbackUnavailable; }
};

// Its description throws, so describe() has to catch that and fall back to what().
class BrokenError : public std::runtime_error, public nubo::AppError
{
public:
    BrokenError()
        : std::runtime_error("broken error")
    { }
    QString localizedDescription() const override { throw std::logic_error("no words"); }
};

} // namespace

// The code picks the words and the HTTP status does not: tutor_rate_limited gives the busy text
// with 502 and with 200 alike. Codes match by exact case, so "unauthorized" gets the table's text
// while "Unauthorized" lets "token mismatch" through.
TEST(Describe, BackendErrorsByCase)
{
    const Strings &en = Strings::english();
    const Strings &es = Strings::spanish();
    const Strings &pt = Strings::portuguese();
    // As long as the message of one row below, to show that describe() passes long text on without
    // cutting it.
    const QString longMessage(50000, u'x');
    const struct
    {
        BackendError error;
        const Strings &table;
        QString expected;
    } rows[] = {
        { BackendError::api(503, "tutor_unavailable", "tutor unavailable"), en, en.errTutorUnavailable },
        { BackendError::api(502, "tutor_rate_limited", "provider busy"), es,
            u"El nubo está ocupado ahora. Inténtalo de nuevo en un momento."_s },
        { BackendError::api(200, "tutor_rate_limited", "x"), pt, pt.errTutorBusy },
        { BackendError::api(422, "tutor_refused", "x"), en, en.errTutorRefused },
        { BackendError::api(502, "tutor_invalid_response", "x"), pt, pt.errTutorInvalid },
        { BackendError::api(503, "voice_unavailable", "x"), es, es.errVoiceUnavailable },
        { BackendError::api(401, "unauthorized", "missing token"), pt, pt.errUnauthorized },
        // Other codes pass the backend's wording through, untranslated, in every language.
        { BackendError::api(429, "rate_limited", "Too Many Requests"), en, u"Too Many Requests"_s },
        { BackendError::api(429, "rate_limited", "Too Many Requests"), es, u"Too Many Requests"_s },
        { BackendError::api(429, "rate_limited", "Too Many Requests"), pt, u"Too Many Requests"_s },
        { BackendError::api(401, "Unauthorized", "token mismatch"), en, u"token mismatch"_s },
        { BackendError::api(404, "not_found", "session not found"), es, u"session not found"_s },
        { BackendError::api(503, "voice_not_configured", "voice is not configured on this backend"), pt,
            u"voice is not configured on this backend"_s },
        { BackendError::api(400, "invalid_request", "línea “ñ”"), en, u"línea “ñ”"_s },
        { BackendError::api(500, "internal_error", std::string(50000, 'x')), en, longMessage },
        // An envelope with nothing to show is as unexpected as an unreadable answer.
        { BackendError::api(500, "internal_error", ""), es, es.errBadResponse },
        { BackendError::api(500, "internal_error", " \n"), en, en.errBadResponse },
        { BackendError::api(500, "internal_error", "bad \xFF byte"), en, u"bad \uFFFD byte"_s },
        { BackendError::badResponse(200), en, en.errBadResponse },
        { BackendError::badResponse(0), pt, pt.errBadResponse },
        { BackendError::unreachable(), es, es.errUnreachable },
        { BackendError::lookupLoop(), pt, pt.errLookupLoop },
    };
    for (const auto &row : rows) {
        // Cut to 60 bytes to keep the trace short even for the row with 50000 characters.
        SCOPED_TRACE(row.error.description().substr(0, 60));
        EXPECT_EQ(row.table.describe(row.error), row.expected);
        // make_exception_ptr() stores a copy with its full type, so describe() must find the same
        // BackendError behind the pointer and answer alike.
        EXPECT_EQ(row.table.describe(std::make_exception_ptr(row.error)), row.expected);
    }
}

TEST(Describe, OtherErrorsDescribeThemselves)
{
    // Set before the table is taken: SampleError answers from the current language, and the
    // expected words are the Spanish ones.
    vantle::L10n::setCurrent(AppLanguage::spanish);
    const Strings &table = vantle::L10n::current();
    EXPECT_EQ(table.describe(SampleError()), Strings::spanish().fallbackUnavailable);
    EXPECT_EQ(table.describe(std::make_exception_ptr(SampleError())), Strings::spanish().fallbackUnavailable);
    // The logic_error "no words" must not escape from describe(), nor may its text replace the
    // error's own.
    EXPECT_EQ(table.describe(BrokenError()), u"broken error"_s);
    EXPECT_EQ(table.describe(std::runtime_error("disk full")), u"disk full"_s);
    const std::system_error system(std::make_error_code(std::errc::permission_denied), "open");
    // The standard library composes this what() from "open" and the system's wording, which
    // differs by platform, so the expected text is read from the object.
    EXPECT_EQ(table.describe(system), QString::fromUtf8(system.what()));
    EXPECT_EQ(table.describe(std::runtime_error("")), table.statusError);
    // An int is no std::exception and has no what(), so only the table's general text is left.
    EXPECT_EQ(table.describe(std::make_exception_ptr(42)), table.statusError);
    // Rethrowing a null exception_ptr is undefined behaviour, so describe() has to test for null
    // first.
    EXPECT_EQ(table.describe(std::exception_ptr()), table.statusError);
    vantle::L10n::setCurrent(AppLanguage::english);
}

TEST(Describe, NuboErrorKeepsTheWordsItWasMadeWith)
{
    // Worded when thrown; a later language switch does not re-word it.
    const nubo::NuboError error(Strings::portuguese().backendNotRunning);
    EXPECT_EQ(error.message(), Strings::portuguese().backendNotRunning);
    EXPECT_EQ(QString::fromUtf8(error.what()), Strings::portuguese().backendNotRunning);
    // Neither table is the Portuguese one the error was worded from, so a lookup in the asking
    // table would show up here.
    for (const Strings *table : { &Strings::english(), &Strings::spanish() }) {
        EXPECT_EQ(table->describe(error), Strings::portuguese().backendNotRunning);
        EXPECT_EQ(table->describe(std::make_exception_ptr(error)), Strings::portuguese().backendNotRunning);
    }
    // The only check here against a literal; the ones above compare with the table's own field and
    // would pass whatever it said.
    EXPECT_EQ(Strings::english().describe(nubo::NuboError(Strings::english().backendNotRunning)),
        u"The nubo's backend is not running."_s);
}
