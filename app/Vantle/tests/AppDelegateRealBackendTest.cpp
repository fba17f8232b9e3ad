// test-label: audio
// test-main: own
// The delegate on the real backend program with a fake provider, the sound server's devices and
// the hot key on an X server of the test's own: one press when idle asks the provider for one
// realtime client secret.
#include "PrivateDisplay.h"
#include "StateRig.h"
#include "XTools.h"

#include "shell/AppDelegate.h"
#include "shell/Hotkey.h"

#include <fake_provider.h>

#include <QApplication>

#include <gtest/gtest.h>

using vantle::PhaseKind;
using namespace staterig;
namespace provider = nubo::testing;

#ifdef NUBO_REAL_BACKEND
TEST(AppDelegateRealBackend, OneHotKeyPressWhenIdleAsksForOneClientSecret)
{
    provider::FakeProvider fake;
    ScopedEnv env { { "NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/") } };
    Rig rig;
    rig.program = QStringLiteral(NUBO_REAL_BACKEND);
    ASSERT_TRUE(rig.storeKey(QStringLiteral("sk-test-abcdefghijklmnopqrstuvwx")));
    rig.settings->setValue(vantle::SettingKeys::setupComplete, true);
    AppDelegate::Options options;
    options.state = rig.options();
    options.state.voiceAudio = nullptr; // the sound server's own devices
    options.state.backendTiming.stopGrace = std::chrono::seconds(12);
    AppDelegate delegate(std::move(options));
    delegate.launch();
    ASSERT_TRUE(delegate.hotkey() && delegate.hotkey()->isRegistered());
    ASSERT_TRUE(eventually([&] { return delegate.state().phaseKind() == PhaseKind::Idle; }, 20s));

    xdotool({ "key", "ctrl+alt+space" });
    ASSERT_TRUE(eventually([&] { return !fake.requests(provider::Route::ClientSecrets).empty(); }, 10s));
    spin(1s);
    EXPECT_EQ(fake.requests(provider::Route::ClientSecrets).size(), 1u);
    delegate.finish();
}
#endif

PRIVATE_DISPLAY_TEST_MAIN(1024, 768)
