#include <gtest/gtest.h>
#include <poll.h>

#include "FakeAccessibleNode.h"
#include "FakeDesktop.h"
#include "FakeSessionSignals.h"

using namespace lmr::platform;
using namespace lmr::platform::testing;

TEST(DesktopFakesTest, EventSourcesWakeTheirDescriptorAndDrainInOrder) {
  TFakeWindowEventSource events;
  pollfd pfd{events.WaitFd(), POLLIN, 0};
  EXPECT_EQ(poll(&pfd, 1, 0), 0);
  events.Push({winevent::SystemForeground, 0x200});
  events.Push({winevent::ObjectNameChange, 0, winevent::ObjIdCursor});
  EXPECT_EQ(poll(&pfd, 1, 0), 1);
  auto got = events.ReadPending();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Window, 0x200u);
  EXPECT_EQ(got[1].ObjectID, winevent::ObjIdCursor);
  EXPECT_EQ(poll(&pfd, 1, 0), 0);
  EXPECT_TRUE(events.Wait(0).empty());

  TFakeSessionSignals signals;
  signals.Push(TSessionSignal::Lock);
  EXPECT_EQ(signals.Wait(0), std::vector<TSessionSignal>{TSessionSignal::Lock});
}

TEST(DesktopFakesTest, DesktopAndTreeAnswerFromTheScript) {
  TFakeDesktop desktop;
  desktop.Windows[7] = {42, "Title", "Class", {1, 2, 3, 4}, false};
  EXPECT_EQ(desktop.GetWindowProcessId(7), 42);
  EXPECT_EQ(desktop.GetWindowTitle(8), "");
  EXPECT_FALSE(desktop.IsWindowResponding(7, 200));
  EXPECT_TRUE(desktop.IsWindowResponding(8, 200));

  TFakeAccessibility accessibility;
  auto root = TFakeNodeData::Make(accrole::Window, "Page");
  root->Add(accrole::Text, "Address and search bar", "https://example.com/");
  accessibility.TreesByPid[42] = root;
  auto node = accessibility.NodeForWindow(7, 42, "Page");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->ChildCount(), 1);
  EXPECT_EQ(node->Child(0)->Value(), "https://example.com/");
  EXPECT_EQ(node->Child(1), nullptr);
  EXPECT_EQ(accessibility.NodeForWindow(7, 43, "Page"), nullptr);
}
