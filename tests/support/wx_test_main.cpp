// The main of the window test programs: a wx application inside the test
// program. With a display, wx starts on it before the tests run and ends
// after them, and every test runs on its GUI thread; without one (or when
// gtest only lists the tests) the tests run without wx and the window
// tests skip themselves.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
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
    // The theme eases a button into its new state (enabled, pressed) over
    // a fraction of a second: without the easing a screenshot shows the
    // state the window is in, not one on the way to it.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    return true;
  }
  // A failed toolkit check fails the running test; the default would open
  // a modal box, which nobody answers under Xvfb.
  void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                       const wxChar* msg) override {
    ADD_FAILURE() << "wx check failed: " << wxString(file ? file : wxS("")).utf8_str().data() << "(" << line
                  << ") " << wxString(func ? func : wxS("")).utf8_str().data() << ": "
                  << wxString(cond ? cond : wxS("")).utf8_str().data() << " "
                  << wxString(msg ? msg : wxS("")).utf8_str().data();
  }
};

}  // namespace

bool WxTestHasDisplay() { return g_bDisplay; }

// The leak check of the sanitizer pass: what the toolkit's libraries keep
// for the process's life (fonts, the type system, the session bus) is
// theirs, not a leak of ours; an allocation of our own code still counts.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libatk\n"
         "leak:libjavascriptcoregtk\n"
         "leak:libwebkit2gtk\n"
         "leak:libgstreamer\n"
         "leak:libwx_gtk3u_stc\n";
}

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
