// The spam options on the screen: they start from the stored values, the
// period follows its check box, OK stores what was edited (and releases
// the held patterns after a longer limit), cancel stores nothing. Each
// case saves a screenshot.
#include "spameditor/spam_option_dlg_window.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include "controls/xrc_form.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/support/wx_test.h"

namespace {

// Keeps the values just as the dialog hands them over, with no bounds applied, so the test sees
// exactly what was passed. The counters tell a store of equal values from no store at all.
class FakeOptionHost : public ISpamOptionHost {
 public:
  CSpamOptionValues GetSpamOptions() override { return stored; }
  void StoreSpamOptions(const CSpamOptionValues& values) override {
    stored = values;
    ++stores;
  }
  void StartSpamUpdateThread() override { ++rematches; }
  CSpamOptionValues stored;
  int stores = 0;
  int rematches = 0;
};

// stored and released are separate expectations, but both hang on OK: the hold is lifted only when
// the longer limit is really applied.
struct OptionCase {
  const char* shot;
  const char* button;
  int result;
  bool stored;    // the edited values were stored
  bool released;  // the held pattern was released
};

// In wx, SetValue changes the box without sending an event, so the click event is built and sent
// by hand. The value is changed first, because a handler reading the box must find its new state.
void ClickCheck(wxDialog& dialog, const char* name) {
  auto* box = CXrcForm::Find<wxCheckBox>(&dialog, name);
  ASSERT_NE(box, nullptr) << name;
  box->SetValue(!box->GetValue());
  wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
  click.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(click);
}

void RunOptionCase(const OptionCase& c) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CSpamMailArray list;
  auto* held = new CSpamMail;
  held->SetAddress(L"held@example.jp");
  held->AddPattern(kSpamTargetBody, kSpamMethodContains, L"slow*");
  // Both the pattern and the entry are put on hold, as IsPatternPending is read from the entry at
  // the end.
  held->GetPatterns()->GetAt(0)->SetOnHold(true);
  held->SetOnHold(true);
  list.AddEntry(held, false);
  FakeOptionHost host;
  host.stored.autoOpen = true;
  host.stored.cleanPeriod = 90;
  // A copy taken before the dialog opens; after a cancel the host must still hold these values.
  const CSpamOptionValues start = host.stored;

  CSpamOptionDlg dialog(nullptr, host, list);
  ASSERT_TRUE(dialog.IsLoaded());
  // Filled in by the lambda while the dialog is open and compared after it has closed, so it lives
  // outside.
  CSpamOptionValues edited = start;
  const int result = DriveModal(dialog, [&] { return dialog.DoModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dialog));
    EXPECT_EQ(dialog.GetTitle(), wxString(L"オプション"));
    EXPECT_EQ(dialog.GetValues().cleanPeriod, 90);
    EXPECT_TRUE(dialog.GetValues().autoOpen);
    wxWindow* period = dialog.FindWindow(kIdcSpamOptionCleanPeriod);
    ASSERT_NE(period, nullptr);
    EXPECT_TRUE(period->IsEnabled());
    // Clean is clicked twice and ends on again, while auto open and logging are clicked once and
    // end off. The checks after the dialog rely on these final states.
    ClickCheck(dialog, "IDC_SPAM_OPT_CLEAN");  // off: the period with it
    EXPECT_FALSE(period->IsEnabled());
    ClickCheck(dialog, "IDC_SPAM_OPT_AUTO_OPEN");
    ClickCheck(dialog, "IDC_SPAM_OPT_CLEAN");  // on again
    EXPECT_TRUE(period->IsEnabled());
    ClickCheck(dialog, "IDC_SPAM_OPT_LOGGING");
    edited = dialog.GetValues();
    // The limit goes to 30, above the stored default, because only a longer limit releases the
    // held pattern.
    edited.patternMatchLimitTime = 30;
    edited.cleanPeriod = 365;
    // Puts the edited numbers into the controls, from where OK has to collect them.
    dialog.SetValues(edited);
    WaitUntilPainted(&dialog);
    EXPECT_FALSE(SaveWindowScreenshot(&dialog, c.shot).empty());
    ClickButton(CXrcForm::Find(&dialog, c.button));
  });
  EXPECT_EQ(result, c.result);
  EXPECT_FALSE(edited.autoOpen);
  EXPECT_FALSE(edited.logging);
  EXPECT_TRUE(edited.clean);
  // Chooses what the host must hold: the edited values after OK, the starting ones after cancel.
  const CSpamOptionValues& want = c.stored ? edited : start;
  EXPECT_EQ(host.stores, c.stored ? 1 : 0);
  EXPECT_EQ(host.stored.autoOpen, want.autoOpen);
  EXPECT_EQ(host.stored.logging, want.logging);
  EXPECT_EQ(host.stored.cleanPeriod, want.cleanPeriod);
  EXPECT_EQ(host.stored.patternMatchLimitTime, want.patternMatchLimitTime);
  EXPECT_EQ(held->IsPatternPending(), !c.released);
  // The option for reading bodies was not touched, so not even OK may start a re-match.
  EXPECT_EQ(host.rematches, 0);
}

TEST(SpamOptionDlgWindow, OkStoresTheEditedValues) { RunOptionCase({"spam-option-ok", "wxID_OK", wxID_OK, true, true}); }

// The same edits are made as in the OK case, so only the button explains why the host is unchanged
// and the pattern still held.
TEST(SpamOptionDlgWindow, CancelStoresNothing) {
  RunOptionCase({"spam-option-cancel", "wxID_CANCEL", wxID_CANCEL, false, false});
}

}  // namespace
