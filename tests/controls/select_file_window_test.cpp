// The file picker on the screen: it opens on the current value's file with
// its filter chosen and its OK button named "選択", and its
// "デフォルト値に戻す" button closes it as cancelled with the reset noted.
#include "controls/select_file_window.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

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

}  // namespace
