// A failed engine load belongs to the player host that made it: while the
// host lives the engine is not searched again on every frame, and an object
// created after the last release searches once more, so a repaired
// installation works without a restart of the player.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <memory>

#include "InstalledProduct.h"
#include "PluginTestSupport.h"
#include "plugin/PlayerHost.h"
#include "plugin/PluginObject.h"

namespace {

constexpr wchar_t kAttempts[] = L"BC_TEST_ENGINE_LOAD_ATTEMPTS";

long LoadAttempts() {
  wchar_t text[16] = {};
  const DWORD length = GetEnvironmentVariableW(kAttempts, text, 16);
  return length > 0 && length < 16 ? std::wcstol(text, nullptr, 10) : 0;
}

TEST(EngineReloadTest, ARefusedEngineIsTriedOncePerPlayerHost) {
  SetEnvironmentVariableW(kAttempts, nullptr);
  const InstalledProduct product(L"TestEngineRefuses.dll");
  ASSERT_TRUE(product.IsInstalled());
  const TestWindow pane(100, 100, 320, 240);
  const TimedLevel levels = UniformLevels(200, 10);

  for (long host = 1; host <= 3; ++host) {
    SCOPED_TRACE(host);
    auto plugin = std::make_unique<PluginObject>(false);
    ASSERT_NE(plugin->Host(), nullptr);
    plugin->Create(pane.Get());
    for (int call = 0; call < 20 * PluginObject::kPlayerRestartDelay; ++call) plugin->RenderWindowed(&levels);
    EXPECT_FALSE(plugin->Host()->IsEngineRunning());
    EXPECT_EQ(LoadAttempts(), host) << "render calls of one host";
    // Destroy keeps the host for a later Create, and with it the failure.
    plugin->Destroy();
    plugin->Create(pane.Get());
    for (int call = 0; call < 4 * PluginObject::kPlayerRestartDelay; ++call) plugin->RenderWindowed(&levels);
    EXPECT_EQ(LoadAttempts(), host) << "a Create after Destroy on the same host";
    // The player's shutdown: Destroy, then the last release.
    plugin->Destroy();
    plugin.reset();
    EXPECT_EQ(PlayerHost::Shared(), nullptr);
  }
  SetEnvironmentVariableW(kAttempts, nullptr);
}

}  // namespace
