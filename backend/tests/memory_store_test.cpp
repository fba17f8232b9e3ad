#include "session/session.h"

#include <gtest/gtest.h>

#include <numeric>

using nubo::session::Memory;
using nubo::session::Uuid;

namespace {

std::size_t totalBytes(const Memory &memory)
{
    std::size_t total = 0;
    for (const auto &[_, text] : memory.files)
        total += text.size();
    return total;
}

struct RememberCase
{
    const char *name;
    std::vector<std::pair<std::string, std::size_t>> stores; // path, size in bytes
    std::vector<std::string> order; // expected order afterwards
    std::size_t total;
};

class RememberFileTest : public ::testing::TestWithParam<RememberCase>
{
};

TEST_P(RememberFileTest, EvictsOldestFirstAndKeepsInvariants)
{
    const auto &c = GetParam();
    Memory memory;
    char fill = 'a';
    for (const auto &[path, size] : c.stores)
        memory.rememberFile(path, std::string(size, fill++));
    EXPECT_EQ(memory.order, c.order);
    EXPECT_EQ(totalBytes(memory), c.total);
    EXPECT_EQ(memory.files.size(), memory.order.size());
    for (const auto &path : memory.order)
        EXPECT_TRUE(memory.files.contains(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(Table, RememberFileTest,
    ::testing::Values(RememberCase { "ThirdOf60kEvictsFirst",
                          { { "a", 60000 }, { "b", 60000 }, { "c", 60000 } }, { "b", "c" }, 120000 },
        RememberCase { "AgainMovesToNewest", { { "a", 10 }, { "b", 20 }, { "a", 30 } }, { "b", "a" }, 50 },
        RememberCase {
            "NewLengthCounts", { { "a", 70000 }, { "b", 70000 }, { "a", 90000 } }, { "a" }, 90000 },
        RememberCase {
            "ExactBudgetEvictsAllOthers", { { "a", 10 }, { "b", 20 }, { "c", 150000 } }, { "c" }, 150000 },
        RememberCase {
            "OverBudgetNotRemembered", { { "a", 10 }, { "b", 20 }, { "c", 150001 } }, { "a", "b" }, 30 },
        RememberCase { "OverBudgetKeepsOlderCopy", { { "a", 10 }, { "a", 150001 } }, { "a" }, 10 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Uuid, ParsesTheCommonFormsOfOneId)
{
    const auto canonical = Uuid::parse("123e4567-e89b-42d3-a456-426614174000");
    ASSERT_TRUE(canonical);
    EXPECT_EQ(canonical->canonical(), "123e4567-e89b-42d3-a456-426614174000");
    for (const char *form : { "123E4567-E89B-42D3-A456-426614174000", "123e4567e89b42d3a456426614174000",
             "{123e4567-e89b-42d3-a456-426614174000}", "urn:uuid:123e4567-e89b-42d3-a456-426614174000",
             "URN:UUID:123e4567-e89b-42d3-a456-426614174000" }) {
        const auto id = Uuid::parse(form);
        ASSERT_TRUE(id) << form;
        EXPECT_EQ(*id, *canonical) << form;
    }
    for (const char *bad : { "", "abc", "123e4567-e89b-42d3-a456-42661417400g",
             "123e4567_e89b_42d3_a456_426614174000", "{123e4567-e89b-42d3-a456-426614174000]",
             "123e4567-e89b-42d3-a4564-26614174000", "+23e4567e89b42d3a456426614174000" })
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, RandomIsVersion4)
{
    const auto a = Uuid::random();
    const auto b = Uuid::random();
    EXPECT_NE(a, b);
    const auto text = a.canonical();
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
}

} // namespace
