// The main of the window test programs: a wx application inside the test
// program. With a display, wx starts on it before the tests run and ends
// after them, and every test runs on its GUI thread; without one (or when
// gtest only lists the tests) the tests run without wx and the window
// tests skip themselves.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>

#include "controls/wx_guarded_app.h"
#include "tests/support/wx_test.h"

namespace {

bool g_bDisplay = false;

class CWxTestApp : public CWxGuardedApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    return true;
  }
};

}  // namespace

bool WxTestHasDisplay() { return g_bDisplay; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* display = std::getenv("DISPLAY");
  if (!GTEST_FLAG_GET(list_tests) && display && *display) {
    wxApp::SetInstance(new CWxTestApp);
    // wx reads no switches of the test's.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (wxEntryStart(wxArgc, wxArgv)) {
      g_bDisplay = wxTheApp->CallOnInit();
      if (!g_bDisplay) wxEntryCleanup();
    }
  }
  const int result = RUN_ALL_TESTS();
  if (g_bDisplay) {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  return result;
}
