// The test driver's seams that need no toolkit: hooks, observers and the state of modal runs.
#include "platform/ui/testing.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box_window.h"
#include "platform/ui/test_hooks.h"

namespace qv::ui::testing {

namespace {

std::deque<std::function<void()>> g_idleActions;
std::map<int, int> g_textWrites;  // by control identifier, since CountTextWrites

bool RunIdleAction() {
  if (g_idleActions.empty()) return false;
  const std::function<void()> action = std::move(g_idleActions.front());
  g_idleActions.pop_front();
  action();
  return true;
}

}  // namespace

void Reset() {
  g_idleActions.clear();
  g_testHooks = {};
  g_textWrites.clear();
}

void PostIdleAction(std::function<void()> action) {
  g_idleActions.push_back(std::move(action));
  // An action may post the next one while the observer runs it: it is set once, not replaced.
  if (!g_testHooks.idleAction.IsSet()) g_testHooks.idleAction.Set(RunIdleAction);
}

void SetStallHandler(std::function<void()> handler) { g_testHooks.stall.Set(std::move(handler)); }

void SetPumpHook(std::function<void(Dialog&)> hook) { g_testHooks.pumpPass.Set(std::move(hook)); }

Dialog* FrontDialog() { return Dispatcher::FrontDialog(); }

void CountTextWrites() {
  g_textWrites.clear();
  g_testHooks.textWrite.Set([](int id) { ++g_textWrites[id]; });
}

int TextWriteCount(int id) {
  const auto found = g_textWrites.find(id);
  return found != g_textWrites.end() ? found->second : 0;
}

void SetMessageBoxObserver(std::function<bool(const MessageBoxInfo&)> observer) {
  g_testHooks.messageBox.Set(std::move(observer));
}

namespace {

// The innermost box still up: an answered box stays listed until its modal run returns.
std::pair<MessageBoxWindow*, MessageBoxInfo>* InnermostOpenBox() {
  auto& boxes = OpenBoxes();
  const auto open = std::find_if(boxes.rbegin(), boxes.rend(),
                                 [](const auto& box) { return box.first->IsOpen(); });
  return open == boxes.rend() ? nullptr : &*open;
}

}  // namespace

bool AnswerMessageBox() {
  auto* box = InnermostOpenBox();
  if (box == nullptr) return false;
  box->first->PressOk();
  return true;
}

std::optional<MessageBoxInfo> OpenMessageBox() {
  const auto* box = InnermostOpenBox();
  if (box == nullptr) return std::nullopt;
  return box->second;
}

void SetHelpObserver(std::function<bool(const HelpRequest&)> observer) {
  g_testHooks.help.Set(std::move(observer));
}

}  // namespace qv::ui::testing
