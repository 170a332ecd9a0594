// Prints the caption of the window that has the foreground, as the system keeps it
// (under Wine without a window manager X's focus does not tell).
#include <windows.h>

#include <cstdio>

int main() {
  wchar_t title[256] = L"";
  const HWND window = GetForegroundWindow();
  if (window != nullptr) GetWindowTextW(window, title, 256);
  std::printf("%ls\n", title);
  return 0;
}
