// The spam list window's font on the screen: both views open in the font
// of its settings (the tree pane as wide as that font needs), take a
// changed one when the view page hands it on, and keep theirs when the
// new size cannot be made.
#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <memory>

#include "app/view_fonts.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/mail_address_editor_frm_wx.h"
#include "spameditor/mail_address_list_view_model.h"
#include "tests/spameditor/fake_editor_host.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/wx_test.h"

namespace {

class SpamEditorFontTest : public ::testing::Test {
 protected:
  // The window over a few entries, its font read from spec.
  void OpenWithFont() {
    for (int i = 0; i < 12; ++i) {
      auto* entry = new CSpamMail;
      CString address;
      address.Format(L"user%02d@spam%d.example.com", i, i % 3);
      entry->SetAddress(address);
      entry->m_strComment.Format(L"迷惑メール %d", i);
      host->spam.AddEntry(entry, false);
    }
    CMailAddressEditorEnv env;
    env.host = host;
    env.envPath = app.dir.wfile("SpmTree.env");
    env.spamLogPath = app.dir.wfile("SpmLog.txt");
    env.closed = [this] { frame = nullptr; };
    env.viewFont = [this] { return spec; };
    frame = new CMailAddressEditorFrm(std::move(env));
    alive = frame;
    frame->Load();
    ASSERT_TRUE(WaitUntilShown(frame));
  }
  void Close() {
    if (frame) frame->Close(true);
    RunWxLoopUntil([&] { return frame == nullptr && !alive; }, 2000);
  }
  void TearDown() override { Close(); }
  void ExpectViewsIn(const char* face, double points) {
    for (wxWindow* view : {frame->TreeWindow(), frame->ListWindow()}) {
      EXPECT_EQ(view->GetFont().GetFaceName(), face);
      EXPECT_DOUBLE_EQ(view->GetFont().GetFractionalPointSize(), points);
    }
  }

  RecordingAppServices app;
  std::shared_ptr<FakeEditorHost> host = std::make_shared<FakeEditorHost>();
  CViewFontSpec spec;
  CMailAddressEditorFrm* frame = nullptr;
  wxWeakRef<wxFrame> alive;
};

}  // namespace

TEST_F(SpamEditorFontTest, OpensInItsFontAndTakesAChangedOne) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  spec = {L"IPAGothic", 80};
  OpenWithFont();
  ExpectViewsIn("IPAGothic", 8.0);
  const int smallTree = frame->TreeWindow()->GetSize().x;
  Close();

  // Opened again in a bigger font: the tree pane is as wide as its digits
  // in that font need.
  host = std::make_shared<FakeEditorHost>();
  spec = {L"DejaVu Serif", 120};
  OpenWithFont();
  ExpectViewsIn("DejaVu Serif", 12.0);
  EXPECT_GT(frame->TreeWindow()->GetSize().x, smallTree);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_font_opened").empty());

  // The view page changes the font while the window is open.
  spec = {L"IPAGothic", 95};
  frame->ApplyFont(true);
  ExpectViewsIn("IPAGothic", 9.5);
  EXPECT_FALSE(SaveWindowScreenshot(frame, "spam_editor_font_applied").empty());

  // A size that cannot be made changes nothing.
  spec = {L"DejaVu Serif", 0};
  frame->ApplyFont(true);
  ExpectViewsIn("IPAGothic", 9.5);
}
