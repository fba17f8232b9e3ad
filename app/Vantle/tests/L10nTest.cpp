#include "text/L10n.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using vantle::AppLanguage;
using vantle::L10n;
using vantle::Strings;

TEST(L10n, StartsInEnglish)
{
    EXPECT_EQ(L10n::currentLanguage(), AppLanguage::english);
    EXPECT_EQ(&L10n::current(), &Strings::english());
}

TEST(L10n, SwitchReplacesTheTableAndNotifiesOnce)
{
    QSignalSpy changed(L10n::instance(), &L10n::currentChanged);
    const QString shownBefore = L10n::current().statusReady;

    L10n::setCurrent(AppLanguage::portuguese);
    EXPECT_EQ(L10n::current().statusReady, u"PRONTO"_s);
    EXPECT_EQ(L10n::instance()->table().statusReady, u"PRONTO"_s);
    EXPECT_EQ(changed.count(), 1);

    L10n::setCurrent(AppLanguage::portuguese);
    EXPECT_EQ(changed.count(), 1);

    // A text already taken keeps its language.
    EXPECT_EQ(shownBefore, u"READY"_s);
    L10n::setCurrent(AppLanguage::english);
    EXPECT_EQ(changed.count(), 2);
}

TEST(L10n, ReadersOnOtherThreadsAlwaysSeeOneWholeTable)
{
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const Strings &table = L10n::current();
                const bool whole = (table.statusReady == u"READY"_s && table.statusLive == u"LIVE"_s)
                    || (table.statusReady == u"LISTO"_s && table.statusLive == u"EN VIVO"_s)
                    || (table.statusReady == u"PRONTO"_s && table.statusLive == u"EM CONVERSA"_s);
                if (!whole)
                    ++torn;
            }
        });
    }
    for (int i = 0; i < 3000; ++i)
        L10n::setCurrent(vantle::allAppLanguages[i % 3]);
    done = true;
    for (auto &reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
}
