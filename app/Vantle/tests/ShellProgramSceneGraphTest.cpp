// test-label: x11
// test-main: own
// The `vantle` program on an X server whose OpenGL is Mesa's software rasteriser (Xvfb offers no
// other): it draws with Qt Quick's software scene graph and never loads the OpenGL driver, whose
// llvmpipe alone keeps some 50 MB resident; a learner's own QSG_RHI_BACKEND still gets OpenGL.
#include "PrivateDisplay.h"
#include "ProgramRig.h"
#include "StateRig.h"
#include "XTools.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace staterig;
using namespace programrig;

namespace {

// Whether the process has a Mesa DRI driver or LLVM (which llvmpipe runs on) mapped.
bool openGLDriverLoaded(qint64 pid)
{
    const QByteArray maps = fileContents(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.contains("_dri.so") || maps.contains("libLLVM");
}

} // namespace

TEST(ShellProgramSceneGraph, SoftwareOpenGLGivesTheSoftwareSceneGraphUnlessTheLearnerChoseOne)
{
    // The test's own variables are not the learner's.
    qunsetenv("QT_QUICK_BACKEND");
    qunsetenv("QSG_RHI_BACKEND");
    const struct
    {
        const char *rhiBackend;
        bool driver;
    } rows[] = { { nullptr, false }, { "opengl", true } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rhiBackend ? row.rhiBackend : "no choice");
        Home home;
        home.storeKey();
        home.writeSettings("{\n    \"setupComplete\": true\n}\n");
        Program app;
        std::vector<std::pair<QString, QString>> extra;
        if (row.rhiBackend)
            extra.emplace_back("QSG_RHI_BACKEND", row.rhiBackend);
        app.start(home, {}, extra);
        ASSERT_TRUE(eventually([&] { return !visibleWindows(kPanelName, app.pid()).isEmpty(); }, 30s))
            << app.output().toStdString();
        // A driver comes with the panel's first frames; without one, those frames are drawn by
        // the end of the fixed wait.
        if (row.driver)
            eventually([&] { return openGLDriverLoaded(app.pid()); }, 10s);
        else
            QTest::qWait(500);
        EXPECT_EQ(openGLDriverLoaded(app.pid()), row.driver);
        // The probe's child is gone: the backend is the only child left.
        const QStringList children = runTool("pgrep", { "-P", QString::number(app.pid()) }).split('\n', Qt::SkipEmptyParts);
        EXPECT_LE(children.size(), 1) << children.join(' ').toStdString();
        app.send(SIGTERM);
        EXPECT_TRUE(app.finished(20s));
    }
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
