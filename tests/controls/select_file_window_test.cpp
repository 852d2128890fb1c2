// The file picker on the screen: it opens on the current value's file with
// its filter chosen and its OK button named "選択", and its
// "デフォルト値に戻す" button closes it as cancelled with the reset noted.
#include "controls/select_file_window.h"

#include <gtk/gtk.h>
#include <wx/frame.h>

#include <cstdlib>
#include <string>

#include "controls/wx_window_routines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wx_test.h"

namespace {

// The first button in the widget tree whose label is label.
GtkWidget* FindGtkButton(GtkWidget* w, const char* label) {
  if (GTK_IS_BUTTON(w)) {
    const char* l = gtk_button_get_label(GTK_BUTTON(w));
    if (l && std::string(l) == label) return w;
  }
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* c = children; c && !found; c = c->next) found = FindGtkButton(GTK_WIDGET(c->data), label);
  g_list_free(children);
  return found;
}

TEST(SelectFileWindow, ItOpensOnTheValueAndResetsToTheDefault) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  // The chooser keeps its own settings (sort order, sizes): in memory, not
  // in the user's.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  TempDir dir;
  for (const char* name : {"a.txt", "chime.wav"}) WriteFileBytes(dir.file(name), "x");
  const CString current = dir.wfile("chime.wav");

  CSelectFileDlg dlg(TRUE, L"サウンドファイルの選択", 0, L"/", L"wav", current,
                     L"テキスト (*.txt)|*.txt|サウンド (*.wav;*.mid)|*.MID;*.wav||", nullptr, L"play", L"default.wav");
  EXPECT_EQ(dlg.GetFilterIndex(), 1);
  EXPECT_EQ(dlg.m_strSelectName, CString(L"chime.wav"));
  const int result = DriveModal(dlg, [&] { return dlg.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dlg));
    GtkWidget* top = static_cast<GtkWidget*>(dlg.GetHandle());
    EXPECT_NE(FindGtkButton(top, "選択"), nullptr);
    EXPECT_NE(FindGtkButton(top, "プレビュー"), nullptr);
    EXPECT_NE(FindGtkButton(top, "キャンセル"), nullptr);
    EXPECT_FALSE(SaveWindowScreenshot(&dlg, "select-file").empty());
    GtkWidget* reset = FindGtkButton(top, "デフォルト値に戻す");
    ASSERT_NE(reset, nullptr);
    gtk_button_clicked(GTK_BUTTON(reset));
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(dlg.m_bResetDefault);
}


// Opened over a window flush with the work area's bottom-right corner, the
// picker's whole frame stays on the screen (under a window manager its
// title bar and border too).
TEST(SelectFileWindow, ItOpensWhollyOnTheScreen) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  setenv("GSETTINGS_BACKEND", "memory", 1);
  TempDir dir;
  WriteFileBytes(dir.file("chime.wav"), "x");
  const std::vector<CDisplayArea> displays = GetDisplayAreas();
  ASSERT_FALSE(displays.empty());
  const PlacementRect work = displays[0].workArea;
  auto* owner = new wxFrame(nullptr, wxID_ANY, L"設定", wxDefaultPosition, wxSize(500, 400));
  owner->Show();
  ASSERT_TRUE(WaitUntilShown(owner));
  const PlacementRect o = GetScreenRectOf(owner);
  MoveFrameTo(owner, {work.right - o.Width(), work.bottom - o.Height()});
  RunWxLoopUntil([] { return false; }, 300);

  CSelectFileDlg dlg(TRUE, L"サウンドファイルの選択", 0, L"/", L"wav", dir.wfile("chime.wav"),
                     L"サウンド (*.wav;*.mid)|*.MID;*.wav||", owner, L"", L"");
  PlacementRect frame;
  DriveModal(dlg, [&] { return dlg.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dlg));
    GtkWindow* top = GTK_WINDOW(dlg.GetHandle());
    // The place is made as it maps and again once the frame is known.
    RunWxLoopUntil([] { return false; }, 800);
    gint x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(top, &x, &y);
    gtk_window_get_size(top, &w, &h);
    frame = FrameOuterRect({x, y}, w, h, GetFrameExtentsOf(&dlg));
    // wx lists no native picker among its top-level windows; the owner's
    // child dialog is found all the same.
    EXPECT_EQ(FindChildDialog(owner), &dlg);
    EXPECT_TRUE(SaveScreen("select-file-on-screen", SaveWindowScreenshot(&dlg, "select-file-over-corner")));
    dlg.EndModal(wxID_CANCEL);
  });
  EXPECT_GE(frame.left, work.left);
  EXPECT_GE(frame.top, work.top);
  EXPECT_LE(frame.right, work.right);
  EXPECT_LE(frame.bottom, work.bottom);
  owner->Destroy();
}

}  // namespace
