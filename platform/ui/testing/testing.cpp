// The test driver's seams that need no toolkit: hooks, observers and the state of modal runs.
#include "platform/ui/testing.h"

#include <algorithm>
#include <map>

#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box_window.h"
#include "platform/ui/test_hooks.h"

namespace qv::ui::testing {

void Reset() {
  TestHooks& hooks = Hooks();
  hooks.idleActions.clear();
  hooks.stallHandler = nullptr;
  hooks.pumpHook = nullptr;
  hooks.messageBoxObserver = nullptr;
  hooks.helpObserver = nullptr;
  hooks.countTextWrites = false;
  hooks.textWrites.clear();
}

void PostIdleAction(std::function<void()> action) {
  Hooks().idleActions.push_back(std::move(action));
}

void SetStallHandler(std::function<void()> handler) { Hooks().stallHandler = std::move(handler); }

void SetPumpHook(std::function<void(Dialog&)> hook) { Hooks().pumpHook = std::move(hook); }

Dialog* FrontDialog() { return Dispatcher::FrontDialog(); }

void CountTextWrites() {
  Hooks().countTextWrites = true;
  Hooks().textWrites.clear();
}

int TextWriteCount(int id) {
  const std::map<int, int>& writes = Hooks().textWrites;
  const auto found = writes.find(id);
  return found != writes.end() ? found->second : 0;
}

void SetMessageBoxObserver(std::function<bool(const MessageBoxInfo&)> observer) {
  Hooks().messageBoxObserver = std::move(observer);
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
  Hooks().helpObserver = std::move(observer);
}

}  // namespace qv::ui::testing
