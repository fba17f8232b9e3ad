// test-label: x11
// test-main: own
// The real panel drawn by Qt Quick's software scene graph and by its OpenGL one (Mesa's software
// OpenGL on the test's X server) looks the same: every item stands where it stood, every pixel
// outside text and away from an edge is within 3/255, and the ink of every text covers the same
// box. Each scene graph needs a process of its own (Qt picks it once), so this program draws the
// panel in a child run of itself per scene graph and compares what the two wrote.
#include "PrivateDisplay.h"
#include "shell/UISelfTest.h"
#include "state/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Preview = vantle::AppState::PreviewScene;

constexpr const char *kDrawSwitch = "--draw-panel";
constexpr int kTolerance = 3; // of 255
// Neighbours further apart than this make an edge, where antialiasing decides the colour.
constexpr int kEdge = 12;
// Text ink counts where a pixel is this far from the text's background.
constexpr int kInk = 40;
// Glyphs are rasterised differently; their ink may reach this much further on a side.
constexpr int kInkSlack = 2;

// The main panel idle and with a proposed edit (its orb thinking), the compact strip, a wizard step.
const UISelfTest::Scene kScenes[] = {
    { Preview::noEditor, false },
    { Preview::proposedEdit, false },
    { Preview::noEditor, true },
    { Preview::setupLevel, false },
};

bool isText(const QQuickItem *item)
{
    for (const char *type : { "QQuickText", "QQuickTextInput", "QQuickTextEdit" }) {
        if (item->inherits(type))
            return true;
    }
    return false;
}

// One line per item in tree order: type, name, scene rectangle, whether shown; text items also
// go to `texts` as their rectangles.
void describe(QQuickItem *item, QTextStream &items, QTextStream &texts)
{
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const bool shown = item->isVisible() && item->opacity() > 0;
    // QML types are named after their load order, which differs between runs.
    items << QString::fromLatin1(item->metaObject()->className()).remove(QRegularExpression("_QML(TYPE)?_\\d+")) << ' ' << (item->objectName().isEmpty() ? "-" : item->objectName())
          << ' ' << QString::number(rect.x(), 'f', 3) << ' ' << QString::number(rect.y(), 'f', 3) << ' '
          << QString::number(rect.width(), 'f', 3) << ' ' << QString::number(rect.height(), 'f', 3) << ' '
          << shown << '\n';
    if (shown && isText(item) && !item->property("text").toString().isEmpty())
        texts << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height() << '\n';
    for (QQuickItem *child : item->childItems())
        describe(child, items, texts);
}

// The child run: the scenes' pictures, item lists and text boxes, and the scene graph it drew with.
int drawPanel(int argc, char **argv, const QString &folder)
{
    QApplication app(argc, argv);
    QFile api(folder + "/api");
    int index = 0;
    for (const UISelfTest::Scene &scene : kScenes) {
        const vantle::MemorySettingsStore stored;
        UISelfTest::Stage staged = UISelfTest::stage(scene, stored, folder + "/support");
        UISelfTest::settle(staged, scene, { .folder = folder, .settle = std::chrono::milliseconds(700) });
        const QImage picture = UISelfTest::capture(staged);
        const QString stem = folder + '/' + QString::number(index++);
        if (picture.isNull() || !picture.save(stem + ".png"))
            return 1;
        QFile items(stem + ".items"), texts(stem + ".texts");
        if (!items.open(QIODevice::WriteOnly) || !texts.open(QIODevice::WriteOnly))
            return 1;
        QTextStream itemLines(&items), textLines(&texts);
        describe(staged.panel->contentItem(), itemLines, textLines);
        const auto graphics = staged.panel->rendererInterface()->graphicsApi();
        if (!api.isOpen() && !api.open(QIODevice::WriteOnly))
            return 1;
        api.write(graphics == QSGRendererInterface::Software ? "software\n"
                : graphics == QSGRendererInterface::OpenGL ? "opengl\n"
                                                             : "other\n");
        staged.panel->hide();
    }
    return 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs this program's child mode with the scene graph variables given.
bool drawWith(const QString &folder, const QString &quickBackend, const QString &rhiBackend)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_QUICK_BACKEND");
    env.remove("QSG_RHI_BACKEND");
    if (!quickBackend.isEmpty())
        env.insert("QT_QUICK_BACKEND", quickBackend);
    if (!rhiBackend.isEmpty())
        env.insert("QSG_RHI_BACKEND", rhiBackend);
    // The test fonts, as the other view tests draw with.
    env.insert("FONTCONFIG_FILE", NUBO_TEST_FONTCONFIG);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { kDrawSwitch, folder });
    return child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
}

// Pixels next to a neighbour of another colour in either picture, and those beside them.
std::vector<bool> edges(const QImage &a, const QImage &b)
{
    const int w = a.width(), h = a.height();
    std::vector<bool> edge(size_t(w * h), false);
    for (const QImage *image : { &a, &b }) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h
                            && channelDistance(image->pixel(x, y), image->pixel(nx, ny)) > kEdge)
                            edge[size_t(y * w + x)] = true;
                    }
                }
            }
        }
    }
    std::vector<bool> near = edge;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!edge[size_t(y * w + x)])
                continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                        near[size_t(ny * w + nx)] = true;
                }
            }
        }
    }
    return near;
}

std::vector<QRect> textBoxes(const QByteArray &lines, const QSize &bounds)
{
    std::vector<QRect> boxes;
    for (const QByteArray &line : lines.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 4)
            continue;
        const QRectF rect(f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
        const QRect box = rect.toAlignedRect().intersected(QRect(QPoint(0, 0), bounds));
        if (!box.isEmpty())
            boxes.push_back(box);
    }
    return boxes;
}

// What lies under a text: the picture a few pixels outside its box, interpolated across it (from
// the left and right for each row, from the top and bottom for each column, the two averaged), so
// a text over a gradient (the microphone glyph over the orb) has its background too.
class Paper
{
public:
    Paper(const QImage &image, const QRect &box)
        : m_image(image)
        , m_outer(box.adjusted(-kInkSlack - 1, -kInkSlack - 1, kInkSlack + 1, kInkSlack + 1).intersected(image.rect()))
    { }

    QRgb at(int x, int y) const
    {
        const QRect &o = m_outer;
        const double across = o.width() > 1 ? double(x - o.left()) / (o.width() - 1) : 0;
        const double down = o.height() > 1 ? double(y - o.top()) / (o.height() - 1) : 0;
        const QRgb left = m_image.pixel(o.left(), y), right = m_image.pixel(o.right(), y);
        const QRgb top = m_image.pixel(x, o.top()), bottom = m_image.pixel(x, o.bottom());
        const auto channel = [&](int (*of)(QRgb)) {
            const double row = of(left) + (of(right) - of(left)) * across;
            const double column = of(top) + (of(bottom) - of(top)) * down;
            return int(std::lround((row + column) / 2));
        };
        return qRgb(channel(qRed), channel(qGreen), channel(qBlue));
    }

private:
    const QImage &m_image;
    QRect m_outer;
};

// The bounding box of the text's ink inside its item's box.
QRect inkBox(const QImage &image, const QRect &box)
{
    const Paper paper(image, box);
    QRect ink;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (channelDistance(image.pixel(x, y), paper.at(x, y)) > kInk)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

std::string describe(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
        + std::to_string(r.height());
}

} // namespace

TEST(PanelSceneGraph, ThePanelLooksTheSameOnTheSoftwareAndTheOpenGLSceneGraph)
{
    QTemporaryDir software, opengl;
    ASSERT_TRUE(drawWith(software.path(), "software", ""));
    ASSERT_TRUE(drawWith(opengl.path(), "", "opengl"));
    ASSERT_EQ(contents(software.path() + "/api"), QByteArray("software\n").repeated(std::size(kScenes)));
    ASSERT_EQ(contents(opengl.path() + "/api"), QByteArray("opengl\n").repeated(std::size(kScenes)))
        << "no OpenGL on this X server: the comparison would be of the software scene graph with itself";

    for (size_t scene = 0; scene < std::size(kScenes); ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const QString stem = '/' + QString::number(scene);
        EXPECT_EQ(contents(software.path() + stem + ".items"), contents(opengl.path() + stem + ".items"));

        const QImage a = QImage(software.path() + stem + ".png").convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(opengl.path() + stem + ".png").convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(a.size(), b.size());
        const std::vector<QRect> texts = textBoxes(contents(software.path() + stem + ".texts"), a.size());
        ASSERT_FALSE(texts.empty());

        // Text boxes, a little wider for glyphs that overhang their item, are left to the ink check.
        std::vector<bool> skip = edges(a, b);
        for (const QRect &box : texts) {
            const QRect wide = box.adjusted(-kInkSlack, -kInkSlack, kInkSlack, kInkSlack).intersected(a.rect());
            for (int y = wide.top(); y <= wide.bottom(); ++y) {
                for (int x = wide.left(); x <= wide.right(); ++x)
                    skip[size_t(y * a.width() + x)] = true;
            }
        }
        int compared = 0, wrong = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (skip[size_t(y * a.width() + x)])
                    continue;
                ++compared;
                if (channelDistance(a.pixel(x, y), b.pixel(x, y)) > kTolerance && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << a.pixel(x, y) << " against "
                                  << b.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
        // Most of the panel is compared, not only the spaces between its edges.
        EXPECT_GT(compared, a.width() * a.height() / 2);

        for (const QRect &box : texts) {
            const QRect inkA = inkBox(a, box), inkB = inkBox(b, box);
            EXPECT_EQ(inkA.isEmpty(), inkB.isEmpty()) << "text at " << describe(box);
            if (inkA.isEmpty() || inkB.isEmpty())
                continue;
            const bool close = std::abs(inkA.left() - inkB.left()) <= kInkSlack
                && std::abs(inkA.top() - inkB.top()) <= kInkSlack
                && std::abs(inkA.right() - inkB.right()) <= kInkSlack
                && std::abs(inkA.bottom() - inkB.bottom()) <= kInkSlack;
            EXPECT_TRUE(close) << "text at " << describe(box) << ": ink " << describe(inkA) << " against "
                               << describe(inkB);
        }
    }
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kDrawSwitch) == 0)
        return drawPanel(argc, argv, QString::fromLocal8Bit(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    PrivateDisplay display(1440, 900);
    if (!display.ok()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    ::unsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
