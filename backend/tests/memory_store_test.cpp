/*
 * Checks the remembered-file budget of a session's Memory, the parsing and making of Uuid values,
 * and the in-memory session store. The Memory cases replay a list of stores on an empty object and
 * compare what is left. The store tests create a session first, then change it through the
 * repository or through a fetched copy, and read it again with get to see what was really kept.
 * Calls that return an error directly are successful when the result tests false.
 */
#include "repositories/memory/session_repository.h"
#include "session/session.h"

#include <gtest/gtest.h>

#include <numeric>

using nubo::session::Memory;
using nubo::session::Uuid;

namespace {

std::size_t totalBytes(const Memory &memory)
{
    std::size_t total = 0;
    // Only the texts count towards the total, not the lengths of their paths.
    for (const auto &[_, text] : memory.files)
        total += text.size();
    return total;
}

// One row of the table: the stores run in order on a single Memory, then order (oldest first) and
// total describe what remains.
struct RememberCase
{
    const char *name;
    std::vector<std::pair<std::string, std::size_t>> stores; // path, size in bytes
    std::vector<std::string> order; // expected order afterwards
    std::size_t total;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RememberCase. A failure then shows the row's name instead of its raw bytes.
void PrintTo(const RememberCase &c, std::ostream *os)
{
    *os << c.name;
}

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
    // The expected orders name no path twice, so equal sizes together with the lookups below mean
    // that files and order hold the same paths.
    EXPECT_EQ(memory.files.size(), memory.order.size());
    for (const auto &path : memory.order)
        EXPECT_TRUE(memory.files.contains(path)) << path;
}

// The budget is 150000 bytes. Three files of 60000 make 180000, so "a" goes and 120000 stay.
// Storing "a" again at 90000 makes it the newest, and with 70000 for "b" the sum is 160000, so "b"
// goes. A text of 150001 bytes could never fit, so it is refused, evicts nothing and leaves an
// older copy of the same path alone.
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
    // The rejected forms include a non-hex digit, other separators, unmatched brackets, a dash one
    // place off, and a leading plus sign that a plain number parser might accept.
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
    // Index 14 is the first digit of the third group and holds the version. Index 19 starts the
    // fourth group, whose top two bits are 10 for this variant, which leaves 8, 9, a or b.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
}

// The id is new on every call, while the history and memory start with one entry so that a test
// can tell kept data from cleared data.
nubo::session::Session sampleSession()
{
    nubo::session::Session s;
    s.id = Uuid::random();
    s.level = "beginner";
    s.spokenLanguage = "en";
    s.history = { { "u", "r" } };
    s.memory.rememberFile("a.py", "x");
    return s;
}

TEST(SessionRepository, CopiesInAndOut)
{
    nubo::memory::SessionRepository store;
    const nubo::Context ctx;
    auto original = sampleSession();
    ASSERT_FALSE(store.create(ctx, original));
    original.history.clear(); // the store kept its own copy
    auto copy = store.get(ctx, original.id).value();
    EXPECT_EQ(copy.history.size(), 1u);
    copy.history.push_back({ "u2", "r2" });
    copy.memory.rememberFile("b.py", "y");
    copy.memory.fileList = "changed";
    // A second read shows that the edits to the first copy, in history, files and file list, did
    // not reach the store.
    const auto again = store.get(ctx, original.id).value();
    EXPECT_EQ(again.history.size(), 1u);
    EXPECT_EQ(again.memory.order, (std::vector<std::string> { "a.py" }));
    EXPECT_EQ(again.memory.fileList, "");
}

TEST(SessionRepository, UnknownIdChangesNothing)
{
    nubo::memory::SessionRepository store;
    const nubo::Context ctx;
    const auto id = Uuid::random();
    EXPECT_TRUE(store.get(ctx, id).error().is(nubo::ErrSessionNotFound));
    EXPECT_TRUE(store.appendExchange(ctx, id, { "u", "r" }, 20).is(nubo::ErrSessionNotFound));
    // The flag proves that the callback is not run at all for an unknown id, not merely that its
    // changes are lost.
    bool ran = false;
    EXPECT_TRUE(store.updateMemory(ctx, id, [&](Memory &) { ran = true; }).is(nubo::ErrSessionNotFound));
    EXPECT_FALSE(ran);
}

TEST(SessionRepository, HistoryLimit)
{
    const nubo::Context ctx;
    // With 21 exchanges, a limit of 20 drops only the oldest, so the history runs from u2 to u21.
    // Zero and negative limits keep all 21.
    for (const std::int64_t limit : { 20, 0, -1 }) {
        nubo::memory::SessionRepository store;
        auto s = sampleSession();
        s.history.clear();
        store.create(ctx, s);
        for (int i = 1; i <= 21; ++i)
            ASSERT_FALSE(store.appendExchange(ctx, s.id, { "u" + std::to_string(i), "r" }, limit));
        const auto history = store.get(ctx, s.id).value().history;
        if (limit == 20) {
            ASSERT_EQ(history.size(), 20u);
            EXPECT_EQ(history.front().utterance, "u2");
            EXPECT_EQ(history.back().utterance, "u21");
        } else {
            EXPECT_EQ(history.size(), 21u) << limit;
        }
    }
}

TEST(SessionRepository, UpdateMemoryChangesTheStoredSession)
{
    nubo::memory::SessionRepository store;
    const nubo::Context ctx;
    auto s = sampleSession();
    store.create(ctx, s);
    // The callback works on the stored memory, so no separate save follows, and the new file lands
    // behind the existing a.py.
    ASSERT_FALSE(store.updateMemory(ctx, s.id, [](Memory &m) {
        m.fileList = "a.py\nb.py";
        m.rememberFile("b.py", "y");
    }));
    const auto memory = store.get(ctx, s.id).value().memory;
    EXPECT_EQ(memory.fileList, "a.py\nb.py");
    EXPECT_EQ(memory.order, (std::vector<std::string> { "a.py", "b.py" }));
}

} // namespace
