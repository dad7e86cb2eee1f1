#include <windows.h>

#include <mutex>

#include "win32/testing.h"

namespace {
std::mutex g_lock;
std::vector<win32_testing::MessageBoxCall> g_calls;
int g_answer = IDOK;
}  // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back({hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType});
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
}  // namespace win32_testing
