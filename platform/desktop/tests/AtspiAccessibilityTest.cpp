#include <gtest/gtest.h>
#include <poll.h>

#include <atspi/atspi-constants.h>
// X11 after gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>

#include "AtspiAccessibility.h"
#include "TestDisplay.h"

using namespace lmr::platform;
using lmr::platform::testing::TChildProcess;
using lmr::platform::testing::TSessionBus;
using lmr::platform::testing::TXvfb;

namespace {

struct TSeen {
  int Role;
  std::string Name;
  std::string Value;
};

// Depth first, the element before its children, as the address-bar search walks.
void Walk(IAccessibleNode& node, std::vector<TSeen>& out, int depth = 0) {
  out.push_back({node.Role(), node.Name(), node.Value()});
  if (depth > 20) return;
  int count = node.ChildCount();
  for (int i = 0; i < count; ++i)
    if (auto child = node.Child(i)) Walk(*child, out, depth + 1);
}

const TSeen* Find(const std::vector<TSeen>& seen, const std::string& name) {
  for (const auto& s : seen)
    if (s.Name == name) return &s;
  return nullptr;
}

TEST(AtspiRoleMapTest, MapsTheRolesTheAddressFieldRulesUse) {
  struct {
    AtspiRole From;
    int To;
  } const cases[] = {
      {ATSPI_ROLE_ENTRY, 42},        {ATSPI_ROLE_TEXT, 42},       {ATSPI_ROLE_PASSWORD_TEXT, 42},
      {ATSPI_ROLE_COMBO_BOX, 46},    {ATSPI_ROLE_AUTOCOMPLETE, 46}, {ATSPI_ROLE_DOCUMENT_WEB, 15},
      {ATSPI_ROLE_FRAME, 9},         {ATSPI_ROLE_PUSH_BUTTON, 43}, {ATSPI_ROLE_LINK, 30},
      {ATSPI_ROLE_TOOL_BAR, 22},     {ATSPI_ROLE_PAGE_TAB, 37},   {ATSPI_ROLE_LABEL, 41},
      {ATSPI_ROLE_APPLICATION, 14},  {ATSPI_ROLE_PANEL, 16},      {ATSPI_ROLE_UNKNOWN, 0},
      {ATSPI_ROLE_INVALID, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AtspiRoleToAccRole(c.From), c.To) << c.From;
}

TEST(AtspiAccessibilityTest, FindsTheAddressFieldOfAGtkWindow) {
  std::string error;
  TXvfb xvfb;
  ASSERT_TRUE(xvfb.Start(error)) << error;
  TSessionBus bus;
  if (!bus.Start(error)) GTEST_SKIP() << "no session D-Bus for AT-SPI: " << error;

  const std::string title = "Example Domain - Test Browser";
  const std::string url = "https://example.com/path?q=a%20b&x=\"1\"";
  TChildProcess window;
  ASSERT_TRUE(window.Start({LMR_ADDRESS_BAR_WINDOW, title, url}, error)) << error;
  std::string xid;
  ASSERT_TRUE(window.ReadLine(xid, 20000)) << "the GTK test window did not start";

  auto accessibility = TAtspiAccessibility::Open(error);
  if (!accessibility) GTEST_SKIP() << "AT-SPI cannot run here: " << error;
  accessibility->SetCallTimeoutMs(2000);

  // The window's tree appears once the toolkit has registered with the accessibility bus.
  std::vector<TSeen> seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    seen.clear();
    if (auto root = accessibility->NodeForWindow(std::stoull(xid), window.Pid(), title)) {
      Walk(*root, seen);
      if (Find(seen, "Address and search bar")) break;
    }
    poll(nullptr, 0, 100);
  }
  if (seen.empty())
    GTEST_SKIP() << "AT-SPI cannot run here: the GTK window never appeared on the accessibility "
                    "bus (at-spi-bus-launcher / atk-bridge missing?)";

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().Role, accrole::Window);
  EXPECT_EQ(seen.front().Name, title);
  const TSeen* address = Find(seen, "Address and search bar");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->Role, accrole::Text);
  EXPECT_EQ(address->Value, url);
  const TSeen* find = Find(seen, "Find in page");
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->Role, accrole::Text);
  EXPECT_EQ(find->Value, "not the address");
  const TSeen* reload = Find(seen, "Reload");
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->Role, accrole::PushButton);
  EXPECT_EQ(reload->Value, "");

  // Typing into the field: the walk sees the new address.
  Display* dpy = XOpenDisplay(xvfb.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  XSetInputFocus(dpy, static_cast<Window>(std::stoull(xid)), RevertToParent, CurrentTime);
  const std::string typed = "example.org/typed";
  for (char c : typed) {
    char name[2] = {c, 0};
    KeySym sym = c == '.' ? XStringToKeysym("period") : c == '/' ? XStringToKeysym("slash")
                                                                 : XStringToKeysym(name);
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  std::string captured;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (captured != typed && std::chrono::steady_clock::now() < deadline) {
    seen.clear();
    if (auto root = accessibility->NodeForWindow(std::stoull(xid), window.Pid(), title)) {
      Walk(*root, seen);
      if (const TSeen* field = Find(seen, "Address and search bar")) captured = field->Value;
    }
    if (captured != typed) poll(nullptr, 0, 100);
  }
  EXPECT_EQ(captured, typed);

  // A process without a tree, and no process at all.
  EXPECT_EQ(accessibility->NodeForWindow(std::stoull(xid), 1, title), nullptr);
  EXPECT_EQ(accessibility->NodeForWindow(std::stoull(xid), 0, title), nullptr);
}

}  // namespace
