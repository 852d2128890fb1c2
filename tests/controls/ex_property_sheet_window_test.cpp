// A real modeless sheet driven as a user does: it opens, the user goes to
// a page, types, and presses OK; only the pages that were ever opened are
// saved. And a modeless countdown box that, left alone, acts on its
// default button once when its (virtual) time is up.
#include "controls/ex_property_sheet_window.h"

#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <map>
#include <vector>

#include "controls/countdown_box_window.h"
#include "platform/clock.h"
#include "tests/support/wx_test.h"

namespace {

// The settings the pages edit, and what the sheet did with them.
struct Settings {
  std::map<int, CString> values;
  std::vector<int> inits, saves;
};

class TextPage : public CExPropertyPage {
 public:
  TextPage(const CString& title, int n, Settings& s) : CExPropertyPage(title), m_n(n), m_s(s) {}
  void Init() override {
    m_s.inits.push_back(m_n);
    m_pEdit->ChangeValue(wxString(m_s.values[m_n].GetString()));
  }
  void Save() override {
    m_s.saves.push_back(m_n);
    if (UpdateString(&m_s.values[m_n], CString(m_pEdit->GetValue().wc_str()))) SetChanged();
  }
  CString GetHelpPage() override { return L"index_page" + CString(static_cast<wchar_t>(L'0' + m_n)) + L".html"; }
  wxTextCtrl* Edit() const { return m_pEdit; }

 protected:
  bool CreatePage(wxWindow* book) override {
    if (!CExPropertyPage::CreatePage(book)) return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pEdit = new wxTextCtrl(this, wxID_ANY);
    sizer->Add(m_pEdit, 0, wxEXPAND | wxALL, 12);
    sizer->AddSpacer(80);
    SetSizer(sizer);
    return true;
  }

 private:
  int m_n;
  Settings& m_s;
  wxTextCtrl* m_pEdit = nullptr;
};

TEST(ExPropertySheetWindow, AModelessSheetSavesOnlyThePagesThatWereOpened) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  Settings s;
  s.values = {{0, L"pop.example.jp"}, {1, L"10"}, {2, L"untouched"}, {3, L"last"}};
  auto* sheet = new CExPropertySheet(L"Quillon の設定", nullptr, 0);
  const wchar_t* titles[] = {L"アクセス", L"ダイヤルアップ", L"LAN", L"メール"};
  const UINT icons[] = {157, 118, 141, 200};
  std::vector<TextPage*> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(new TextPage(titles[i], i, s));
    sheet->AddExPage(pages.back(), icons[i]);
  }
  CString helped;
  sheet->SetHelpOpener([&](const CString& page) { helped = page; });
  wxWeakRef<wxDialog> alive(sheet);
  ASSERT_TRUE(sheet->CreateModeless());
  sheet->SetActivePageIndex(0);
  ASSERT_TRUE(WaitUntilShown(sheet));
  EXPECT_EQ(s.inits, (std::vector<int>{0, 3}));
  // The last tab, left, keeps a blank after its title.
  EXPECT_EQ(sheet->GetBook()->GetPageText(3).ToStdWstring(), L"メール ");

  // The user picks the second tab and types into its field.
  sheet->GetBook()->SetSelection(1);
  EXPECT_EQ(s.inits, (std::vector<int>{0, 3, 1}));
  EXPECT_EQ(sheet->GetCurrentPageIndex(), 1);
  wxTextCtrl* edit = pages[1]->Edit();
  edit->SetFocus();
  edit->SelectAll();
  wxUIActionSimulator typist;
  typist.Text("25");
  if (!RunWxLoopUntil([&] { return edit->GetValue() == "25"; }, 2000)) {
    // Without a window manager the X server may keep the keyboard
    // elsewhere; the text then goes in as the input method puts it.
    edit->SelectAll();
    edit->WriteText("25");
  }
  EXPECT_EQ(edit->GetValue(), "25");
  ClickButton(sheet->FindWindow(wxID_HELP));
  EXPECT_EQ(helped, CString(L"index_page1.html"));
  EXPECT_FALSE(SaveWindowScreenshot(sheet, "ex-property-sheet").empty());

  ClickButton(sheet->FindWindow(wxID_OK));
  EXPECT_EQ(s.saves, (std::vector<int>{0, 1, 3}));  // page 2 was never opened
  EXPECT_EQ(s.values[1], CString(L"25"));
  EXPECT_EQ(s.values[2], CString(L"untouched"));
  EXPECT_TRUE(sheet->IsChanged());
  // Modeless: OK closed it, and it is gone.
  EXPECT_TRUE(RunWxLoopUntil([&] { return alive.get() == nullptr; }));
}

TEST(ExPropertySheetWindow, AModelessCountdownBoxActsOnItsDefaultButtonOnceAtZero) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CVirtualClock clock(1000);
  CCountdownBoxContent c;
  c.title = L"Quillon";
  c.text = L"あと少しで再接続します．よろしければそのままお待ちください．";
  c.countdownFormat = L"あと%sで実行します";
  c.seconds = 2;
  c.firstButton = L"今すぐ実行";
  c.secondButton = L"キャンセル";
  c.defaultButton = kBoxButtonOk;
  int oks = 0, cancels = 0, gone = 0;
  c.onOk = [&] { return ++oks > 0; };
  c.onCancel = [&] { ++cancels; };
  auto* box = new CAccessCountdownMsgBox(nullptr, c, &clock);
  wxWeakRef<CAccessCountdownMsgBox> alive(box);
  box->CreateModeless([&] { ++gone; });
  ASSERT_TRUE(WaitUntilShown(box));
  EXPECT_TRUE(box->IsWindowCreated());
  EXPECT_EQ(LabelOf(box, kCountdownFirstId), L"今すぐ実行");
  EXPECT_FALSE(SaveWindowScreenshot(box, "countdown-box-modeless").empty());
  clock.Advance(1000);
  box->Tick();
  EXPECT_EQ(oks, 0);
  clock.Advance(1000);
  box->Tick();  // zero: OK, once, and the box ends itself
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(gone, 1);
  EXPECT_TRUE(RunWxLoopUntil([&] { return alive.get() == nullptr; }));
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(cancels, 0);
}

}  // namespace
