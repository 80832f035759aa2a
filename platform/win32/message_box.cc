#include "platform/message_box.h"

#include "base/app.h"
#include "platform/win32/wide.h"

namespace pelorin::platform {

void messageBox(const std::string& text) {
  // The text is Hebrew: read right to left and aligned to the right.
  ::MessageBoxW(nullptr, widen(text).c_str(), widen(kApp.title).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_RTLREADING | MB_RIGHT);
}

}  // namespace pelorin::platform
