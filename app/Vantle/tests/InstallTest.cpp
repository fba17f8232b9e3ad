// test-label: qt
// The install of this build: the files `cmake --install` lays out under a prefix and nothing
// else, the desktop entry, the icon files, and `scripts/install` with its `--uninstall`.
#include "InstallRig.h"

#include <ProcessTesting.h>

#include "views/orb/AppIcon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace installrig;
using namespace Qt::Literals::StringLiterals;

namespace {

// Installs the build into temporary prefixes and compares the resulting trees, desktop entry and
// icon pictures with what is expected. The first three tests run `cmake --install` through
// installInto(); the last two run the script, which also keeps a manifest that its uninstall works
// from. Trees are compared as sorted lists of paths, so a surplus entry fails just as a missing
// one does. Every test makes its own folders, so none depends on another having run.
const QString kManifest = u"share/vantle/install_manifest.txt"_s;

// The path is joined at compile time, so NUBO_SOURCE_DIR has to be a string literal.
QString script()
{
    return QStringLiteral(NUBO_SOURCE_DIR "/scripts/install");
}

// Parent folders are made first, because QFile does not create them. An existing file is
// overwritten.
void writeFile(const QString &path, const QByteArray &contents = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

// The mean difference of the colour channels, 0..255, over two pictures of one size.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both pictures are brought to one format without premultiplied alpha, so the channels compare
    // whatever format each came in.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    // The loops run over the left picture's size, so callers must pass a right one of the same
    // size.
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    // Four channels a pixel: if each pixel of a 48 by 48 pair differs by 4 in alpha alone, the sum
    // is 9216 and the mean 9216 / (4 * 2304) = 1.
    return sum / (4.0 * left.width() * left.height());
}

} // namespace

TEST(Install, LaysOutTheBundleAndNothingElse)
{
    QTemporaryDir prefix;
    const ToolRun run = installInto(prefix.path());
    ASSERT_TRUE(run.finished && run.status == 0) << run.output.toStdString();
    // Compared as text, so a failure prints both lists. kBundle must therefore stay in the sorted
    // order treeOf() returns.
    EXPECT_EQ(listing(treeOf(prefix.path())), listing(kBundle)) << "no test program, library, header or other file";
    // The tree holds names only, so the right to execute is checked separately.
    EXPECT_TRUE(isExecutable(prefix.path() + "/bin/vantle"));
    EXPECT_TRUE(isExecutable(prefix.path() + "/lib/vantle/nubo-backend"));
}

TEST(Install, TheDesktopEntryValidatesAndNamesTheInstalledProgramAndIcon)
{
    QTemporaryDir prefix;
    ASSERT_EQ(installInto(prefix.path()).status, 0);
    const QString entryPath = prefix.path() + "/share/applications/vantle.desktop";

    // The validator has to be on the PATH: if it cannot start, the run counts as not finished and
    // the test fails.
    const ToolRun validation = runTool("desktop-file-validate", { entryPath });
    ASSERT_TRUE(validation.finished);
    EXPECT_EQ(validation.status, 0) << validation.output.toStdString();
    // The output is searched as well, because a warning need not change the exit status.
    EXPECT_FALSE(validation.output.contains("error:") || validation.output.contains("warning:"))
        << validation.output.toStdString();

    const QMap<QString, QString> entry = desktopEntry(entryPath);
    const QMap<QString, QString> wanted = {
        { "Type", "Application" },
        { "Name", "Vantle" },
        { "Exec", "vantle" },
        { "Icon", "vantle" },
        { "Terminal", "false" },
        { "Categories", "Education;Development;" },
    };
    // Only these keys are held to a value; others may be present. A missing key reads as an empty
    // string and fails, since no wanted value is empty.
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        EXPECT_EQ(entry.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    EXPECT_FALSE(entry.value("Comment").trimmed().isEmpty());
    EXPECT_FALSE(entry.value("StartupWMClass").isEmpty());

    // What the entry names is what the install brought: the program on the prefix's PATH folder
    // and the icon in every folder of the theme.
    EXPECT_TRUE(isExecutable(prefix.path() + "/bin/" + entry.value("Exec")));
    for (const QString &icon : { u"48x48/apps/%1.png"_s, u"256x256/apps/%1.png"_s, u"scalable/apps/%1.svg"_s }) {
        EXPECT_TRUE(QFileInfo(prefix.path() + "/share/icons/hicolor/" + icon.arg(entry.value("Icon"))).isFile())
            << icon.toStdString();
    }
}

TEST(Install, TheIconFilesAreTheWindowIconsPictureAtTheirFoldersSizes)
{
    QTemporaryDir prefix;
    ASSERT_EQ(installInto(prefix.path()).status, 0);
    const QString icons = prefix.path() + "/share/icons/hicolor/";
    for (const int side : { 48, 256 }) {
        SCOPED_TRACE(side);
        // One arg() call fills both places: 48 gives 48x48/apps/vantle.png.
        const QImage png(icons + u"%1x%1/apps/vantle.png"_s.arg(side));
        ASSERT_EQ(png.size(), QSize(side, side));
        EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0) << "a round picture: the corners are clear";
        EXPECT_EQ(qAlpha(png.pixel(side / 2, side / 2)), 255);
    }
    const QImage window = vantle::AppIcon::icon().pixmap(QSize(48, 48)).toImage();
    // The size is asserted first because meanDifference() reads both pictures by the size of this
    // one.
    ASSERT_EQ(window.size(), QSize(48, 48));
    EXPECT_LT(meanDifference(window, QImage(icons + "48x48/apps/vantle.png")), 1.0)
        << "the desktop and the window show one picture";

    // The scalable file draws the same picture, gradients and all.
    QSvgRenderer svg(icons + "scalable/apps/vantle.svg");
    ASSERT_TRUE(svg.isValid());
    QImage drawn(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the renderer paints over what is there, so the
    // picture is cleared first.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter, QRectF(0, 0, 256, 256));
    // Painting has to be finished before the picture is read.
    painter.end();
    // The limit is wider than for the two bitmaps above, leaving room for edges and gradients
    // drawn by the SVG renderer.
    EXPECT_LT(meanDifference(drawn, QImage(icons + "256x256/apps/vantle.png")), 2.0);
}

TEST(Install, TheScriptInstallsTheBundleAndUninstallLeavesThePrefixAsItWas)
{
    // The script builds and installs build/default: from another build it would build that one.
    if (QFileInfo(NUBO_BUILD_DIR).canonicalFilePath() != QFileInfo(NUBO_SOURCE_DIR "/build/default").canonicalFilePath())
        GTEST_SKIP() << "scripts/install installs build/default, and this is another build";
    // The prefix's own files stay: what others installed into the folders the app shares.
    const auto sharedFolders = [](const QString &prefix) {
        writeFile(prefix + "/bin/other-tool");
        writeFile(prefix + "/share/applications/other.desktop");
        writeFile(prefix + "/share/icons/hicolor/48x48/apps/other.png");
    };
    // Each row gives the prefix's state before the install and what is added after it; the
    // expected trees are worked out from these below.
    const struct
    {
        const char *name;
        bool prefixExists;
        std::function<void(const QString &)> before;
        bool installTwice;
        QStringList learnerAdds; // after the install, kept by the uninstall
        bool relative = false; // PREFIX named relative to where the script starts
    } cases[] = {
        { "a prefix that does not exist yet", false, nullptr, false, {} },
        { "folders shared with other programs", true, sharedFolders, false, {} },
        { "installed twice", true, sharedFolders, true, {} },
        { "the learner's extension in the data folder", true, nullptr, false, { "share/vantle/vantle.vsix" } },
        { "a relative prefix", false, nullptr, false, {}, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString prefix = root.path() + "/prefix";
        if (c.prefixExists)
            QDir().mkpath(prefix);
        if (c.before)
            c.before(prefix);
        // Two views of one state: paths from the root, such as prefix/bin/, show whether the
        // prefix itself survives the uninstall, and paths from the prefix are the base for the
        // installed tree. A prefix that does not exist gives an empty list.
        const QStringList before = treeOf(root.path());
        const QStringList ownBefore = treeOf(prefix);
        // A home of its own: the install writes nothing there.
        QTemporaryDir home;
        // The script inherits these variables, and they last for one case only. A write to any of
        // the folders would show up under home.
        testsupport::ScopedEnvironment environment { { "HOME", home.path().toLocal8Bit() },
            { "XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit() },
            { "XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit() },
            { "XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit() } };

        for (int run = 0; run < (c.installTwice ? 2 : 1); ++run) {
            // The script starts in the root folder, so the relative name and the full path mean
            // the same folder. Ten minutes are allowed because the script builds as well as
            // installs.
            const ToolRun install = runTool(script(), { c.relative ? "prefix" : prefix }, 600000, root.path());
            ASSERT_TRUE(install.finished && install.status == 0) << install.output.toStdString();
        }
        // Folders such as bin/ can be in both lists, so duplicates are dropped and the result
        // sorted like treeOf(). Installing twice must give the same tree as once.
        QStringList wanted = ownBefore + kBundle;
        wanted << kManifest;
        wanted.removeDuplicates();
        wanted.sort();
        EXPECT_EQ(listing(treeOf(prefix)), listing(wanted));
        EXPECT_EQ(listing(treeOf(home.path())), "") << "nothing written outside the prefix";

        QStringList after = before;
        for (const QString &added : c.learnerAdds) {
            writeFile(prefix + "/" + added);
            after << "prefix/" + added;
            // Each pass drops the last part of the path. For share/vantle/vantle.vsix it adds
            // prefix/share/vantle/ and prefix/share/, then stops at the empty string: a kept file
            // keeps its folders.
            for (QString folder = added.section('/', 0, -2); !folder.isEmpty(); folder = folder.section('/', 0, -2))
                after << "prefix/" + folder + "/";
            after << "prefix/";
        }
        after.removeDuplicates();
        after.sort();

        const ToolRun uninstall
            = runTool(script(), { "--uninstall", c.relative ? "prefix" : prefix }, 120000, root.path());
        EXPECT_TRUE(uninstall.finished && uninstall.status == 0) << uninstall.output.toStdString();
        // For a prefix that did not exist before, this also requires the prefix folder itself to
        // be gone.
        EXPECT_EQ(listing(treeOf(root.path())), listing(after));
    }
}

TEST(Install, UninstallTouchesNothingWhenTheManifestIsMissingOrNamesAPathOutsideThePrefix)
{
    // The bad lines lead out of the prefix in different ways: bin/../../victim goes down one
    // folder and up two, which lands on the victim beside the prefix.
    const struct
    {
        const char *name;
        const char *badLine; // nullptr: no manifest at all
    } cases[] = {
        { "no manifest", nullptr },
        { "a step up", "file ../victim" },
        { "a step up inside the path", "file bin/../../victim" },
        { "an absolute path", "file ROOT/victim" },
        { "a folder above the prefix", "folder .." },
        { "a line of another kind", "link victim" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString prefix = root.path() + "/prefix";
        writeFile(root.path() + "/victim");
        writeFile(prefix + "/bin/vantle");
        if (c.badLine) {
            // The bad line stands between two good ones. A script that acted line by line would
            // have removed bin/vantle before reaching it, so an unchanged tree shows that the
            // whole manifest is checked first. ROOT is filled in here because the temporary
            // folder's name is known only at run time.
            writeFile(prefix + "/" + kManifest,
                "file bin/vantle\n" + QByteArray(c.badLine).replace("ROOT", root.path().toUtf8()) + "\nfolder bin\n");
        }
        const QStringList before = treeOf(root.path());
        const ToolRun uninstall = runTool(script(), { "--uninstall", prefix });
        // Asserted first, so that the status below is the script's own exit status and not that of
        // a run cut short.
        ASSERT_TRUE(uninstall.finished);
        EXPECT_NE(uninstall.status, 0);
        EXPECT_FALSE(uninstall.output.isEmpty()) << "it says why";
        EXPECT_EQ(listing(treeOf(root.path())), listing(before));
    }
}
