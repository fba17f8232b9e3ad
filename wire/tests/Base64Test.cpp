/*
 * Checks Base64 against fixed vectors, malformed input and OpenSSL's encoder, then checks UTF-8
 * validation, counting and cutting on small byte strings.
 */
#include <nubo/wire/Base64.h>
#include <nubo/wire/Utf8.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

using namespace nubo::wire;

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        auto decoded = base64Decode(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
}

TEST(Base64, RefusesEverythingButTheCanonicalForm)
{
    // Zh== and Zm9= have correct length and padding but leave nonzero unused bits: h is 100001,
    // and its low four bits fall outside the single decoded byte.
    for (const char *bad : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v",
                            "Zh==", "Zm9=", "Zg=a", "Z=g="}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

TEST(Base64, AgreesWithOpenSslOnRandomBytes)
{
    // The fixed seed gives the same bytes on each run.
    std::mt19937 rng(7);
    for (int size = 0; size < 300; ++size) {
        Bytes bytes(size);
        for (auto &b : bytes)
            b = static_cast<std::uint8_t>(rng());
        const std::string ours = base64Encode(bytes);
        // Four characters per started group of three, plus the NUL that EVP_EncodeBlock appends:
        // size 4 needs 9 bytes, and the resize to n then drops the NUL.
        std::string theirs(4 * ((size + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(theirs.data()), bytes.data(), size);
        theirs.resize(n);
        ASSERT_EQ(ours, theirs);
        ASSERT_EQ(base64Decode(ours), bytes);
    }
}

TEST(Utf8, ValidationCountsAndCuts)
{
    struct Row {
        std::string text;
        bool valid;
    };
    // The last row passes its length so that the embedded NUL does not end the string.
    for (const Row &row : {Row{"plain", true}, Row{"\xC3\xA9", true}, Row{"\xF0\x9F\x98\x80", true},
                           Row{"\xC0\xAF", false}, Row{"\xE0\x80\xAF", false}, Row{"\xED\xA0\x80", false},
                           Row{"\xF4\x90\x80\x80", false}, Row{"\xF0\x9F\x98", false}, Row{"\x80", false},
                           Row{std::string("a\0b", 3), true}}) {
        EXPECT_EQ(isValidUtf8(row.text), row.valid) << row.text;
    }
    const std::string mixed = "a\xC3\xA9\xF0\x9F\x98\x80z"; // a é 😀 z
    EXPECT_EQ(countScalars(mixed), 4u);
    EXPECT_EQ(cutToScalars(mixed, 2), "a\xC3\xA9");
    EXPECT_EQ(cutToScalars(mixed, 10), mixed);
    // The emoji fills bytes 3 to 6, so a limit of 5 falls inside it and the cut returns to 3.
    EXPECT_EQ(cutToBytes(mixed, 5), "a\xC3\xA9");
    EXPECT_EQ(cutToBytes(mixed, 7), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(cutToBytes(mixed, 1), "a");
}
