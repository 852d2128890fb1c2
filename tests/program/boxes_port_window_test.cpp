// The notices as a user sees them: an access thread lists error notices
// and posts command 608 with each key, as the main window's error display
// does; the GUI thread makes the boxes. At most five are up, one per text,
// a notice pushed out before its 608 never shows, and a box the user ends
// takes itself off the list and leaves nothing behind to be touched.
#include "program/boxes_port_wx.h"

#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <thread>
#include <vector>

#include "controls/countdown_box_window.h"
#include "core/main_wnd_messages.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "program/loop_glue.h"
#include "tests/support/wx_test.h"

namespace {

// The main window's side of command 608.
class NoticeWnd : public CWnd {
 public:
  explicit NoticeWnd(IBoxesPort& boxes) : m_boxes(boxes) {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (wParam != kCmdShowCountdownBox) return FALSE;
    m_boxes.ShowListedBox(static_cast<UINT>(lParam));
    return TRUE;
  }

 private:
  IBoxesPort& m_boxes;
};

wxTopLevelWindow* FindTopLevel(const wxString& title) {
  for (wxWindow* w : wxTopLevelWindows)
    if (w->IsShown() && w->GetLabel() == title) return dynamic_cast<wxTopLevelWindow*>(w);
  return nullptr;
}

TEST(BoxesPortWindow, NoticesFromAWorkerThreadShowOnTheGuiThreadFiveAtMost) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CWindowRegistry windows;
  CBoxesPortWx boxes(windows);
  CRealTimeMessageLoop loop;
  NoticeWnd wnd(boxes);
  ASSERT_TRUE(wnd.Create(L"QuillonWindowClass", L"QuillonWindow", &loop));
  CWxLoopGlue glue(loop, [] {});

  const std::vector<CString> texts = {
      L"サーバーに接続できません (pop1.example.jp)", L"サーバーに接続できません (pop2.example.jp)",
      L"パスワードが違います (alice)",                L"応答がありません (pop3.example.jp)",
      L"メールの受信が途中で切れました (bob)",       L"証明書を確認できません (pop4.example.jp)",
  };
  std::vector<UINT> keys;
  std::thread access([&] {
    for (const CString& t : texts) {
      const UINT key = boxes.ListNotice(t);
      keys.push_back(key);
      if (key) wnd.PostMessage(WM_COMMAND, kCmdShowCountdownBox, static_cast<LPARAM>(key));
    }
    // The same error again while its box is up: only logged.
    keys.push_back(boxes.ListNotice(texts.back()));
  });
  access.join();
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys.back(), 0u);

  const auto shown = [&] {
    int n = 0;
    for (size_t i = 0; i < 6; ++i) n += boxes.GetNoticeBox(keys[i]) != nullptr;
    return n;
  };
  ASSERT_TRUE(RunWxLoopUntil([&] { return shown() == 5; }));
  // The first was pushed out before its command came: it never showed.
  EXPECT_EQ(boxes.GetNoticeBox(keys[0]), nullptr);
  EXPECT_FALSE(boxes.GetNoticeList().ContainsText(texts[0]));
  EXPECT_EQ(boxes.GetNoticeList().GetCount(), 5u);

  CCountdownMsgBox* last = boxes.GetNoticeBox(keys[5]);
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(WaitUntilShown(last));
  EXPECT_EQ(last->GetTitle().ToStdWstring(), L"Quillon －エラー");
  EXPECT_FALSE(SaveWindowScreenshot(last, "error-notice").empty());
  // Nothing but OK on an error notice.
  EXPECT_TRUE(last->FindWindow(kCountdownFirstId)->IsShown());
  EXPECT_FALSE(last->FindWindow(kCountdownSecondId)->IsShown());

  // The user reads the second notice and presses OK: it goes, and its
  // text may be shown again.
  wxWeakRef<CCountdownMsgBox> second(boxes.GetNoticeBox(keys[1]));
  ASSERT_TRUE(second.get());
  ClickButton(second->FindWindow(kCountdownFirstId));
  EXPECT_TRUE(RunWxLoopUntil([&] { return second.get() == nullptr; }));
  EXPECT_EQ(boxes.GetNoticeBox(keys[1]), nullptr);
  EXPECT_EQ(boxes.GetNoticeList().GetCount(), 4u);
  EXPECT_FALSE(boxes.IsCountdownTextShown(texts[1]));

  // The dial-up's final box ends itself on OK; closing it afterwards
  // finds it gone and touches nothing.
  boxes.ShowNoticeBox(L"Quillon －ダイヤルアップエラー", L"回線が話し中です", L"アクセスを中止しました");
  wxWeakRef<wxTopLevelWindow> final(FindTopLevel(L"Quillon －ダイヤルアップエラー"));
  ASSERT_TRUE(final.get());
  ClickButton(final->FindWindow(kCountdownFirstId));
  EXPECT_TRUE(RunWxLoopUntil([&] { return final.get() == nullptr; }));
  boxes.CloseNoticeBox();

  for (UINT key : keys)
    if (CCountdownMsgBox* box = boxes.GetNoticeBox(key)) box->Close();
  EXPECT_TRUE(RunWxLoopUntil([&] { return boxes.GetNoticeList().GetCount() == 0; }));
}

}  // namespace
