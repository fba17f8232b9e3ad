// test-label: qt
// The self-test's pictures draw every orb at one moment, also an orb a Loader made.
#include "shell/UISelfTest.h"
#include "theme/QmlModule.h"
#include "views/orb/OrbItem.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

// The root is walked through childItems, the visual tree, because an item made by a Loader becomes
// a visual child of that Loader.
TEST(UISelfTest, HeldOrbsPaintTheMomentZeroWithoutWaitingForAFrame)
{
    QQmlEngine engine;
    vantle::prepareQmlEngine(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantle\n"
                      "Item { OrbItem { objectName: \"direct\" }\n"
                      "  Loader { sourceComponent: Component { OrbItem { objectName: \"loaded\" } } } }\n",
        QUrl(QStringLiteral("qrc:/test/Held.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(root, nullptr);

    QList<vantle::OrbItem *> orbs;
    // A std::function rather than auto, so that the lambda can call itself by name.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (auto *orb = qobject_cast<vantle::OrbItem *>(item))
            orbs << orb;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(root);
    // Fails if the Loader has not made its orb yet; the loops below would otherwise pass on the
    // direct orb alone.
    ASSERT_EQ(orbs.size(), 2);
    for (vantle::OrbItem *orb : orbs) {
        // Moves each orb off zero first, so the zero read later can only come from holdOrbs.
        orb->tick();
        ASSERT_GT(orb->frame().time, 0.0);
    }

    UISelfTest::holdOrbs(root);
    for (vantle::OrbItem *orb : orbs) {
        SCOPED_TRACE(orb->objectName().toStdString());
        EXPECT_EQ(orb->frame().time, 0.0);
        // One more tick shows that the orb stays held, and was not merely reset once.
        orb->tick();
        EXPECT_EQ(orb->frame().time, 0.0);
    }
}
