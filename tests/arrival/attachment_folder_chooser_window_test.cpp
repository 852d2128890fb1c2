// The folder chooser an attachment is saved by, on the screen: with the
// toolkit's remembered size larger than the screen (1096x822 on an
// 800-pixel one) it is made to fit the work area and opens wholly inside
// it, its top not cut off.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdlib>

#include "arrival/attachment_asker_window.h"
#include "controls/wx_window_routines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wx_test.h"

namespace {

TEST(AttachmentFolderChooserWindow, ARememberedSizeLargerThanTheScreenOpensInsideTheWorkArea) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  // The chooser's own settings in memory, holding a size too large for
  // the screen, as a chooser used on a larger one left it.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      schemas ? g_settings_schema_source_lookup(schemas, "org.gtk.Settings.FileChooser", TRUE) : nullptr;
  if (!schema) GTEST_SKIP() << "no settings schema of the file chooser";
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new("org.gtk.Settings.FileChooser");
  g_settings_set(settings, "window-size", "(ii)", 1096, 822);
  g_object_unref(settings);

  TempDir dir;
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  ASSERT_FALSE(displays.empty());
  const PlacementRect work = displays[0].workArea;
  auto* owner = new wxFrame(nullptr, wxID_ANY, L"メール", wxDefaultPosition, wxSize(500, 400));
  owner->Show();
  ASSERT_TRUE(WaitUntilShown(owner));
  CMailAttachmentAskerWx asker(owner);
  bool answered = false;
  asker.ChooseAttachmentFolder(L"a.pdf", dir.wpath(), [&](bool, const CString&) { answered = true; });
  // The chooser runs its own loop: it is looked at from a timer inside
  // it, once it has been up for the time its place is made in (as it maps,
  // and again once its size and frame are known).
  PlacementRect frame;
  gint x = 0, y = 0, w = 0, h = 0;
  int ticksShown = 0;
  wxTimer look;
  look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxDialog* chooser = asker.GetOpenQuestion();
    if (!chooser || !chooser->IsShown() || ++ticksShown < 40) return;
    look.Stop();
    GtkWindow* top = GTK_WINDOW(chooser->GetHandle());
    gtk_window_get_position(top, &x, &y);
    gtk_window_get_size(top, &w, &h);
    frame = FrameOuterRect({x, y}, w, h, GetFrameExtentsOf(chooser));
    EXPECT_TRUE(SaveScreen("attachment-folder-chooser-screen", SaveWindowScreenshot(chooser, "attachment-folder-chooser")));
    chooser->EndModal(wxID_CANCEL);
  });
  look.Start(20);
  EXPECT_TRUE(RunWxLoopUntil([&] { return answered; }, 10000));
  look.Stop();
  EXPECT_GE(frame.left, work.left) << x << "," << y << " " << w << "x" << h;
  EXPECT_GE(frame.top, work.top) << x << "," << y << " " << w << "x" << h;
  EXPECT_LE(frame.right, work.right) << x << "," << y << " " << w << "x" << h;
  EXPECT_LE(frame.bottom, work.bottom) << x << "," << y << " " << w << "x" << h;
  owner->Destroy();
  RunWxLoopUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

}  // namespace
