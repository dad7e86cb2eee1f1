#include <windows.h>

#include <functional>
#include <mutex>

#include "win32/testing.h"

namespace {
std::mutex g_lock;
std::vector<win32_testing::MessageBoxCall> g_calls;
int g_answer = IDOK;
std::function<void()> g_user;
}  // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::function<void()> user;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.push_back({hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType});
    user = g_user;
  }
  // The box is open while the user acts: the caller is inside the call, as with a modal box.
  if (user) user();
  std::lock_guard<std::mutex> hold(g_lock);
  return g_answer;
}

namespace win32_testing {
const std::vector<MessageBoxCall>& MessageBoxCalls() { return g_calls; }
void ResetMessageBoxCalls() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.clear();
}
void SetMessageBoxAnswer(int button) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_answer = button;
}
void SetMessageBoxUser(std::function<void()> whileOpen) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_user = std::move(whileOpen);
}
}  // namespace win32_testing
