#include <NuboCore/Handshake.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace nubo;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(Handshake, RandomHexIsLowerHexOfTwiceTheLengthAndFresh)
{
    const std::string a = Handshake::randomHex(32);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, Handshake::randomHex(32));
    EXPECT_EQ(Handshake::randomHex(0), "");
    EXPECT_EQ(Handshake::newNonce().size(), 64u);
}

TEST(Handshake, ProofIsHmacSha256InLowerHex)
{
    // RFC 4231, test case 2.
    EXPECT_EQ(Handshake::proof("Jefe", "what do ya want for nothing?"),
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Handshake, ProofIsKeyedByTheTokenTextNotTheBytesItSpells)
{
    std::string bytes;
    for (std::size_t i = 0; i < kToken.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(kToken.substr(i, 2), nullptr, 16)));
    ASSERT_EQ(bytes.size(), 32u);
    const std::string nonce(64, 'a');
    EXPECT_NE(Handshake::proof(bytes, "vt-ext:" + nonce), Handshake::clientProof(kToken, nonce));
    EXPECT_EQ(Handshake::proof(kToken, std::string(Handshake::kExtensionRoleLabel) + nonce),
        Handshake::clientProof(kToken, nonce));
}

TEST(Handshake, RoleLabelsAreSevenAsciiCharactersAndDiffer)
{
    for (auto label : { Handshake::kAppRoleLabel, Handshake::kExtensionRoleLabel }) {
        EXPECT_EQ(label.size(), 7u);
        for (char c : label)
            EXPECT_TRUE(c > 0x20 && c < 0x7f);
    }
    EXPECT_NE(Handshake::kAppRoleLabel, Handshake::kExtensionRoleLabel);
    const std::string nonce(40, 'n');
    EXPECT_NE(Handshake::serverProof(kToken, nonce), Handshake::clientProof(kToken, nonce));
}

TEST(Handshake, ProofsMatchOnlyByteForByte)
{
    const std::string good = Handshake::clientProof(kToken, "nonce");
    std::string upper = good;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Row
    {
        std::string a, b;
        bool match;
    } rows[] = {
        { good, good, true },
        { good, upper, false },
        { good, good + "\n", false },
        { good, good.substr(1), false },
        { "", "", true },
        { good, "", false },
    };
    for (const auto &row : rows)
        EXPECT_EQ(Handshake::proofsMatch(row.a, row.b), row.match) << row.a << " vs " << row.b;
}

} // namespace
