// The bulk registration on the screen, opened from the spam list window:
// OK adds the new addresses of the text to the chosen list and says so in
// the status bar; cancel adds nothing. Each case saves a screenshot.
#include "spameditor/spam_bulk_regist_dlg_window.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "controls/xrc_form.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/mail_address_editor_frm_wx.h"
#include "tests/spameditor/fake_editor_host.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/wx_test.h"

namespace {

// One run of the dialog. typeRow is the row picked in the dialog and wantType the kSpamType value
// it must yield: row 1 gives white, row 0 black.
struct BulkCase {
  const char* shot;
  int typeRow;
  const wchar_t* text;
  const char* button;
  int wantType;
  // Listed in sorted order, because the runner sorts what it collects before comparing. Empty when
  // nothing may be added.
  std::vector<std::wstring> added;  // addresses new in the list
  // Null leaves the status bar unchecked.
  const wchar_t* status;            // pane 0 afterwards
};

void RunBulkCase(const BulkCase& c) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  RecordingAppServices app;
  auto host = std::make_shared<FakeEditorHost>();
  auto* known = new CSpamMail;
  known->SetAddress(L"known@example.jp");
  host->spam.AddEntry(known, false);
  CMailAddressEditorFrm* frame = nullptr;
  CMailAddressEditorEnv env;
  env.host = host;
  env.envPath = app.dir.wfile("SpmTree.env");
  env.spamLogPath = app.dir.wfile("SpmLog.txt");
  // The window reports its own closing here, so a null frame tells the end of the run that it has
  // gone. The lambda refers to a local, which is why the run waits for the close before it
  // returns.
  env.closed = [&frame] { frame = nullptr; };
  frame = new CMailAddressEditorFrm(std::move(env));
  frame->Load();
  ASSERT_TRUE(WaitUntilShown(frame));
  // Entries from this index on count as added by the dialog; the known one lies below it.
  const INT_PTR before = host->spam.GetSize();
  // Stays -1 if the command never opens the dialog, so the type check below fails then too.
  int type = -1;
  // The frame hands its dialog to this hook and takes the returned value as the modal answer. A
  // dialog of another class is answered with cancel instead of being shown.
  frame->SetDialogHook([&](wxDialog& d) {
    auto* dialog = dynamic_cast<CSpamBulkRegistDlg*>(&d);
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return static_cast<int>(wxID_CANCEL);
    // The first lambda blocks in ShowModal; the second fills in the dialog and ends it by clicking
    // the case's button.
    const int answer = DriveModal(d, [&] { return d.ShowModal(); }, [&] {
      ASSERT_TRUE(WaitUntilShown(&d));
      EXPECT_EQ(d.GetTitle(), wxString(L"メールアドレスの一括登録"));
      dialog->SelectType(c.typeRow);
      dialog->SetAddressText(c.text);
      WaitUntilPainted(&d);
      EXPECT_FALSE(SaveWindowScreenshot(&d, c.shot).empty());
      ClickButton(CXrcForm::Find(&d, c.button));
    });
    // Read on cancel as well, so the chosen row is checked even when nothing is added.
    type = dialog->GetType();
    return answer;
  });
  frame->RunCommand(kCmdSpamBulkRegist);
  EXPECT_EQ(type, c.wantType);
  std::vector<std::wstring> added;
  for (INT_PTR i = before; i < host->spam.GetSize(); ++i) {
    EXPECT_EQ(host->spam.GetAt(i)->GetType(), c.wantType);
    added.emplace_back(host->spam.GetAt(i)->m_strAddress.view());
  }
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, c.added);
  if (c.status) {
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(c.status));
  }

  // The weak reference turns null only when the window object is destroyed, which wx does some
  // time after Close. The loop therefore waits for both the callback and the destruction.
  wxWeakRef<wxFrame> alive(frame);
  if (frame) frame->Close(true);
  RunWxLoopUntil([&] { return frame == nullptr && !alive; }, 2000);
}

TEST(SpamBulkRegistDlgWindow, OkAddsTheNewAddressesToTheWhiteList) {
  // The known address is a black entry: it may still go into the white list.
  RunBulkCase({"spam-bulk-regist-white", 1, L"Known@Example.JP\r\nnew@example.com, new@example.com;\r\n  other@example.net  ",
           "wxID_OK", kSpamTypeWhite,
           {L"known@example.jp", L"new@example.com", L"other@example.net"},
           L"3件のホワイトリストを追加しました"});
}

TEST(SpamBulkRegistDlgWindow, CancelAddsNothing) {
  RunBulkCase({"spam-bulk-regist-cancel", 0, L"first@example.com\r\nsecond@example.com", "wxID_CANCEL", kSpamTypeBlack, {},
           nullptr});
}

}  // namespace
