// test-label: x11
// test-main: own
// A consultation with the real screen capture on a screen of its own: the turn carries a JPEG of
// the screen, scaled to the consultation's size limit, and the marks are laid over that screen.
#include "ConsultRig.h"

#include "PrivateDisplay.h"
#include "screen/ScreenOverlay.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace consultrig;

namespace {

TEST(AppStateScreenshot, TheTurnCarriesTheScreenScaledToTheLimit)
{
    Consult c;
    c.adjust = [](vantle::AppState::Options &options) { options.capture = nullptr; };
    const Json turn = Json { { "status", 200 }, { "body", turnBody(Json::array(), Json::array({ box(100) })) } };
    ASSERT_TRUE(c.boot({ { "turns", Json::array({ turn }) } }, false));
    const vantle::AppState::Consultation result = runTask(c.state->consultTutor(QStringLiteral("what is on screen?")));
    EXPECT_FALSE(c.state->hasNotice()) << c.state->noticeText().toStdString();
    const Json body = bodyOf(c.requests("turns").back());
    ASSERT_TRUE(body.contains("screenshot"));
    EXPECT_EQ(body["screenshot"]["media_type"], "image/jpeg");
    const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(body["screenshot"]["data"].get<std::string>()));
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(1568, 882));
    EXPECT_TRUE(result.drewOnScreen);
    EXPECT_EQ(c.state->overlayForTesting()->shownFrame(), QRect(0, 0, 2560, 1440));
    c.state->shutdown();
}

} // namespace

PRIVATE_DISPLAY_TEST_MAIN(2560, 1440)
