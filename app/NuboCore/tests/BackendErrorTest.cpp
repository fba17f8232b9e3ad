/*
 * Pins down what callers may rely on in a BackendError: the text it shows, the two questions it
 * answers about an api failure, and that its content survives being thrown and copied. The errors
 * are built directly through the factory functions, so no backend or event loop is needed.
 */
#include <NuboCore/BackendError.h>

#include <gtest/gtest.h>

#include <string>

using nubo::BackendError;

TEST(BackendError, EnglishDescriptions)
{
    EXPECT_STREQ(BackendError::badResponse(500).what(), "The backend returned an unexpected response (500).");
    EXPECT_STREQ(BackendError::badResponse(0).what(), "The backend returned an unexpected response (0).");
    EXPECT_STREQ(BackendError::unreachable().what(), "The backend could not be reached.");
    EXPECT_STREQ(BackendError::lookupLoop().what(), "The tutor did not finish looking through the project.");
    // An api error shows the backend's message word for word, even when it is empty; no general
    // text takes its place.
    EXPECT_STREQ(BackendError::api(404, "not_found", "session not found").what(), "session not found");
    EXPECT_STREQ(BackendError::api(400, "invalid_request", "").what(), "");
}

TEST(BackendError, Predicates)
{
    struct Row
    {
        BackendError error;
        bool sessionNotFound;
        bool voiceNotConfigured;
    };
    // The first predicate looks at the status alone and the second at the exact code alone, so a
    // 404 with "voice_not_configured" satisfies both. Other letter case or a trailing space does
    // not match, and badResponse(404) is no api error, so it satisfies neither.
    const Row rows[] = {
        { BackendError::api(404, "not_found", "session not found"), true, false },
        { BackendError::api(404, "anything", "x"), true, false },
        { BackendError::api(503, "voice_not_configured", "voice is not configured on this backend"), false,
            true },
        { BackendError::api(404, "voice_not_configured", "x"), true, true },
        { BackendError::api(503, "Voice_Not_Configured", "x"), false, false },
        { BackendError::api(503, "voice_not_configured ", "x"), false, false },
        { BackendError::badResponse(404), false, false },
        { BackendError::unreachable(), false, false },
        { BackendError::lookupLoop(), false, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.error.what());
        EXPECT_EQ(row.error.isSessionNotFound(), row.sessionNotFound);
        EXPECT_EQ(row.error.isVoiceNotConfigured(), row.voiceNotConfigured);
    }
}

TEST(BackendError, PayloadSurvivesThrowAndCopy)
{
    const std::string longMessage(100000, 'm');
    try {
        throw BackendError::api(429, "rate_limited", longMessage);
    } catch (const std::exception &thrown) {
        // Caught by its base class, the object must still be the full BackendError.
        const auto *error = dynamic_cast<const BackendError *>(&thrown);
        ASSERT_NE(error, nullptr);
        const BackendError copy = *error;
        ASSERT_NE(copy.apiPayload(), nullptr);
        EXPECT_EQ(copy.apiPayload()->status, 429);
        EXPECT_EQ(copy.apiPayload()->code, "rate_limited");
        EXPECT_EQ(copy.apiPayload()->message, longMessage);
        EXPECT_EQ(copy, *error);
    }
    // Kinds other than api carry no payload, so callers must test the pointer.
    EXPECT_EQ(BackendError::badResponse(200).apiPayload(), nullptr);
    EXPECT_NE(BackendError::badResponse(200), BackendError::badResponse(500));
    EXPECT_TRUE(std::holds_alternative<BackendError::Unreachable>(BackendError::unreachable().value()));
}
