#include "settings/prop_sheet_main.h"

#include "controls/ex_property_sheet.h"

#include <gtest/gtest.h>

#include <set>

#include "settings/settings_page_links.h"
#include "tests/support/recording_shell.h"

namespace {

// The groups that report a change in a case.
SettingsGroupChanged Changed(std::set<ESettingsGroup> groups) {
  return [groups](ESettingsGroup g) { return groups.count(g) > 0; };
}

CSheetSaveFacts Activated(std::initializer_list<ESheetTab> tabs) {
  CSheetSaveFacts f;
  for (ESheetTab t : tabs) f.activated[static_cast<int>(t)] = true;
  return f;
}

TEST(PropSheetMainSaveFlags, AccountChangeReservesSettingsAndBothDataFiles) {
  CSheetSaveFacts f = Activated({ESheetTab::Mail, ESheetTab::Data});
  f.accountListChanged = true;
  EXPECT_EQ(0xeu, SaveFlagsAfterOk(f, Changed({})));
  // The record lists alone reserve the settings file only.
  CSheetSaveFacts lan = Activated({ESheetTab::Lan});
  lan.lanFiltersChanged = true;
  EXPECT_EQ(0x2u, SaveFlagsAfterOk(lan, Changed({})));
  CSheetSaveFacts ras;
  ras.rasEntriesChanged = true;
  EXPECT_EQ(0x2u, SaveFlagsAfterOk(ras, Changed({})));
}

TEST(PropSheetMainSaveFlags, GroupsCountOnlyForPagesThatWereShown) {
  struct Case {
    const char* what;
    std::initializer_list<ESheetTab> shown;
    std::set<ESettingsGroup> changed;
    DWORD bits;
  };
  const Case cases[] = {
      // Opened on the access page: the data page was initialised too, and
      // nothing else is looked at.
      {"access and data shown, option group changed", {ESheetTab::Access, ESheetTab::Data}, {ESettingsGroup::Option}, 0},
      {"access and data shown, timing changed", {ESheetTab::Access, ESheetTab::Data}, {ESettingsGroup::Timing}, 2},
      {"access and data shown, data changed", {ESheetTab::Access, ESheetTab::Data}, {ESettingsGroup::Data}, 2},
      {"option shown, option changed", {ESheetTab::Option}, {ESettingsGroup::Option}, 2},
      {"new arrival shown, its balloon dialog changed", {ESheetTab::NewArrival}, {ESettingsGroup::Balloon}, 2},
      {"new arrival not shown, message changed", {ESheetTab::Access}, {ESettingsGroup::Message}, 0},
      {"view shown, display changed", {ESheetTab::View}, {ESettingsGroup::Display}, 2},
      {"lan shown, sense changed", {ESheetTab::Lan}, {ESettingsGroup::LanSense}, 2},
      {"dial-up shown, entry name changed", {ESheetTab::Dialup}, {ESettingsGroup::RasEntry}, 2},
      // The sheet's own keys and the text editors' count always.
      {"nothing shown, sheet keys changed", {}, {ESettingsGroup::ConfigSheet}, 2},
      {"nothing shown, text editor changed", {}, {ESettingsGroup::TextEditor}, 2},
      {"nothing changed", {ESheetTab::Access, ESheetTab::Data}, {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bits, SaveFlagsAfterOk(Activated(c.shown), Changed(c.changed))) << c.what;
}

// The sheet opens on its stored tab by index: the last tab is shown once
// first, so OK after looking at the access page alone saves that page and
// the data page, and nothing else.
TEST(PropSheetMainSaveFlags, OkAfterOnlyTheAccessPageSavesAccessAndData) {
  CExPropertySheetModel sheet;
  for (int i = 0; i < kSheetTabCount; ++i) sheet.AddPage(SheetTabInfo(static_cast<ESheetTab>(i)).iconId, true);
  for (int page : sheet.RequestIndex(static_cast<int>(ESheetTab::Access))) {
    if (sheet.Activate(page).runInit) sheet.MarkInitialised(page);
  }
  EXPECT_EQ((std::vector<int>{static_cast<int>(ESheetTab::Access), static_cast<int>(ESheetTab::Data)}),
            sheet.PagesToSave());
  CSheetSaveFacts facts;
  for (int i = 0; i < kSheetTabCount; ++i) facts.activated[i] = sheet.GetPage(i).activated;
  // The option page was never shown: its changed keys are not the sheet's
  // to save.
  EXPECT_EQ(0u, SaveFlagsAfterOk(facts, Changed({ESettingsGroup::Option})));
  EXPECT_EQ(2u, SaveFlagsAfterOk(facts, Changed({ESettingsGroup::Data})));
}

// The mail page's links, recording into the same log as the list.
class RecordingMailLinks : public IMailPageLinks {
 public:
  explicit RecordingMailLinks(RecordingCallLog& log) : m_log(log) {}
  bool IsAccountListChanged() const override { return accounts; }
  bool IsSpamRemovalChanged() const override { return spam; }
  void ReleaseReplacedAccounts() override { m_log.Record(L"ReleaseReplacedAccounts"); }
  void SetSpamRemovalCheck(int) override {}
  int GetAccountRowCount() const override { return 0; }
  void SelectFirstIncompleteAccount() override {}
  bool accounts = false;
  bool spam = false;

 private:
  RecordingCallLog& m_log;
};

struct FakeNewArrivalLinks : INewArrivalPageLinks {
  bool IsProgramChanged() const override { return changed; }
  bool changed = false;
};

TEST(PropSheetMainCatchUp, OldAccountsGoOnlyAfterTheListShowsTheNewOnes) {
  struct Case {
    const char* what;
    bool listOpen, accounts, spam, programs;
    std::vector<CString> calls;
  };
  const Case cases[] = {
      {"new accounts, list open", true, true, true, false, {L"RefreshArrivalTrees", L"ReleaseReplacedAccounts"}},
      {"spam switch only, list open", true, false, true, false, {L"ShowSpamRemovalState", L"ReleaseReplacedAccounts"}},
      {"nothing, list open", true, false, false, false, {L"ReleaseReplacedAccounts"}},
      {"new accounts, list closed", false, true, false, false, {L"ReleaseReplacedAccounts"}},
      {"a program changed, list open", true, false, false, true, {L"RecalcLayout", L"ReleaseReplacedAccounts"}},
      {"accounts and a program, list open", true, true, false, true,
       {L"RefreshArrivalTrees", L"RecalcLayout", L"ReleaseReplacedAccounts"}},
      {"a program changed, list closed", false, false, false, true, {L"ReleaseReplacedAccounts"}},
  };
  for (const Case& c : cases) {
    RecordingArrivalListPort list;
    list.m_answerIsArrivalMailDlgOpen = c.listOpen ? TRUE : FALSE;
    RecordingMailLinks mail(list);
    mail.accounts = c.accounts;
    mail.spam = c.spam;
    FakeNewArrivalLinks arrival;
    arrival.changed = c.programs;
    EXPECT_EQ(c.accounts, CatchUpAfterPagesSaved(&mail, &arrival, list, TRUE)) << c.what;
    EXPECT_EQ(c.calls, list.Names()) << c.what;
  }
  RecordingArrivalListPort list;
  list.m_answerIsArrivalMailDlgOpen = TRUE;
  EXPECT_FALSE(CatchUpAfterPagesSaved(nullptr, nullptr, list, TRUE));  // no such pages
  EXPECT_TRUE(list.Names().empty());
}

TEST(PropSheetMainClose, CancelStillStoresPositionAndTab) {
  // Same place and tab, nothing changed: nothing to save.
  CSheetCloseResult same = DecideSheetClose({100, 200, 0, 0}, 100, 200, Changed({}));
  EXPECT_EQ(0u, same.addBits);
  EXPECT_FALSE(same.storePosition);
  EXPECT_FALSE(same.storePage);

  CSheetCloseResult moved = DecideSheetClose({120, 200, 0, 0}, 100, 200, Changed({}));
  EXPECT_TRUE(moved.storePosition);
  EXPECT_FALSE(moved.storePage);
  EXPECT_EQ(2u, moved.addBits);

  // Closed on another tab than it opened on: the tab is stored and a
  // settings save reserved though nothing else changed.
  CSheetCloseResult tab = DecideSheetClose({100, 200, 3, 0}, 100, 200, Changed({}));
  EXPECT_TRUE(tab.storePage);
  EXPECT_FALSE(tab.storePosition);
  EXPECT_EQ(2u, tab.addBits);

  // A text editor moved while the sheet was open.
  EXPECT_EQ(2u, DecideSheetClose({100, 200, 0, 0}, 100, 200, Changed({ESettingsGroup::TextEditor})).addBits);
  // A page's group never counts on closing: only OK writes the pages.
  EXPECT_EQ(0u, DecideSheetClose({100, 200, 0, 0}, 100, 200, Changed({ESettingsGroup::Option})).addBits);
}

TEST(PropSheetMainPlacement, UnsetPositionIsFlushBottomRight) {
  const PlacementRect area{0, 30, 1600, 1000};
  EXPECT_EQ((PlacementPoint{1600 - 500, 1000 - 400}), SheetStartPosition(-1, -1, 500, 400, area));
  // Either coordinate unset places it anew.
  EXPECT_EQ((PlacementPoint{1100, 600}), SheetStartPosition(10, -1, 500, 400, area));
  EXPECT_EQ((PlacementPoint{1100, 600}), SheetStartPosition(-1, 10, 500, 400, area));
  // A stored place is kept (the window pulls it into the work area).
  EXPECT_EQ((PlacementPoint{10, 20}), SheetStartPosition(10, 20, 500, 400, area));
  EXPECT_TRUE(IsSheetPositionUnset(-1, 5));
  EXPECT_FALSE(IsSheetPositionUnset(0, 0));
}

TEST(PropSheetMainHint, CodesOfCommand1124) {
  const PlacementRect sheet{1000, 500, 1600, 1000};

  const CSheetHint none = DecideSheetHint(kHintNoAccount, 0, sheet);
  EXPECT_TRUE(none.closeNotice);
  EXPECT_TRUE(none.showMailPage);
  EXPECT_TRUE(none.showNotice);
  EXPECT_TRUE(none.selectIncompleteAccount);
  EXPECT_EQ(CString(SheetTexts().hintAccountNew), none.text);
  EXPECT_EQ(1650, none.x);
  EXPECT_EQ(970, none.y);
  EXPECT_EQ(6u, none.placementFlags);

  const CSheetHint some = DecideSheetHint(kHintNoAccount, 2, sheet);
  EXPECT_EQ(CString(SheetTexts().hintAccountFirst), some.text);
  EXPECT_TRUE(some.showMailPage);

  const CSheetHint schedule = DecideSheetHint(kHintEmptySchedule, 2, sheet);
  EXPECT_TRUE(schedule.showNotice);
  EXPECT_FALSE(schedule.showMailPage);  // the page stays
  EXPECT_EQ(CString(SheetTexts().hintEmptySchedule), schedule.text);
  EXPECT_EQ(1600, schedule.x);
  EXPECT_EQ(520, schedule.y);
  EXPECT_EQ(8u, schedule.placementFlags);

  const CSheetHint dialup = DecideSheetHint(kHintNoDialupEntry, 0, sheet);
  EXPECT_TRUE(dialup.dropDownDialupEntry);
  EXPECT_FALSE(dialup.showNotice);

  // 0x100F and unknown codes only close the notice.
  for (LPARAM code : {kHintFront, LPARAM{0x1003}}) {
    const CSheetHint front = DecideSheetHint(code, 1, sheet);
    EXPECT_TRUE(front.closeNotice);
    EXPECT_FALSE(front.showNotice || front.showMailPage || front.dropDownDialupEntry || front.selectIncompleteAccount);
  }
}

TEST(PropSheetMainHint, TheAccountNoticePointsAtWhatItNames) {
  const PlacementRect sheet{1000, 500, 1600, 1000};
  EXPECT_EQ(ESheetHintTarget::NewButton, DecideSheetHint(kHintNoAccount, 0, sheet).target);
  EXPECT_EQ(ESheetHintTarget::EditButton, DecideSheetHint(kHintNoAccount, 2, sheet).target);
  EXPECT_EQ(ESheetHintTarget::None, DecideSheetHint(kHintEmptySchedule, 2, sheet).target);
}

// The notice after each step on the mail page: what it says, what it
// points at, and whether it stays, changes or goes.
TEST(PropSheetMainHint, TheNoticeAfterEachStep) {
  const struct {
    const char* step;
    int rows;
    int incomplete;
    bool show;
    const wchar_t* text;
    ESheetHintTarget target;
  } steps[] = {
      {"the first start: no account", 0, 0, true, SheetTexts().hintAccountNew, ESheetHintTarget::NewButton},
      {"a new account, still incomplete", 1, 1, true, SheetTexts().hintAccountFirst, ESheetHintTarget::EditButton},
      {"its settings completed", 1, 0, false, L"", ESheetHintTarget::None},
      {"a second account, complete", 2, 0, false, L"", ESheetHintTarget::None},
      {"both removed again", 0, 0, true, SheetTexts().hintAccountNew, ESheetHintTarget::NewButton},
  };
  CSheetAccountHint shown = ChooseAccountHint(0, 0);
  ASSERT_TRUE(shown.show);
  for (const auto& s : steps) {
    const CSheetHintStep step = NextAccountHint(shown, s.rows, s.incomplete);
    EXPECT_EQ(s.show, step.next.show) << s.step;
    EXPECT_EQ(CString(s.text), step.next.text) << s.step;
    EXPECT_EQ(s.target, step.next.target) << s.step;
    // It stays only when the same notice applies.
    const bool same = s.show && shown.show && CString(s.text) == shown.text;
    EXPECT_EQ(same, step.keep) << s.step;
    shown = step.next;
  }
}

TEST(PropSheetMainHint, TheNoticeBesideItsButtonNeverOverTheSheetsButtons) {
  // A 600 x 500 sheet flush with the bottom-right corner of a 1280x1024
  // work area; its "新規" button in the upper right of the mail page, the
  // row of OK, キャンセル and ヘルプ along its bottom. The notice: 300 x 120.
  const PlacementRect big{0, 0, 1280, 1024};
  const PlacementRect sheet{680, 524, 1280, 1024};
  const PlacementRect newButton{1180, 600, 1260, 628};
  const PlacementRect row{1000, 984, 1272, 1016};
  const struct {
    const char* name;
    PlacementRect target, sheet, row;
    LONG w, h;
    PlacementRect area;
    PlacementPoint placed;
  } rows[] = {
      {"left of the sheet, level with the button", newButton, sheet, row, 300, 120, big, {372, 600}},
      {"a sheet at the left edge: on its right", {100, 100, 180, 128}, {0, 0, 600, 500}, {320, 460, 592, 492}, 300,
       120, big, {608, 100}},
      {"the work area's bottom keeps it level as far as it can", {1180, 960, 1260, 988}, sheet, row, 300, 120, big,
       {372, 904}},
      // A 1024x768 screen and a sheet of 900: no side has room; the notice
      // goes over the sheet left of the button, above the button row.
      {"no room beside the sheet: over it, left of the button", {900, 300, 980, 328}, {124, 168, 1024, 768},
       {750, 728, 1016, 760}, 300, 120, {0, 0, 1024, 768}, {592, 300}},
      {"...and lifted off the button row", {900, 650, 980, 678}, {124, 168, 1024, 768}, {550, 728, 1016, 760}, 300,
       120, {0, 0, 1024, 768}, {592, 600}},
  };
  for (const auto& r : rows) {
    const PlacementPoint p = PlaceNoticeBeside(r.target, r.sheet, r.row, r.w, r.h, r.area);
    EXPECT_EQ(r.placed, p) << r.name;
    const PlacementRect box{p.x, p.y, p.x + r.w, p.y + r.h};
    const bool overRow = box.left < r.row.right && r.row.left < box.right && box.top < r.row.bottom &&
                         r.row.top < box.bottom;
    EXPECT_FALSE(overRow) << r.name;
    const bool overTarget = box.left < r.target.right && r.target.left < box.right &&
                            box.top < r.target.bottom && r.target.top < box.bottom;
    EXPECT_FALSE(overTarget) << r.name;
    EXPECT_GE(box.left, r.area.left) << r.name;
    EXPECT_LE(box.right, r.area.right) << r.name;
    EXPECT_GE(box.top, r.area.top) << r.name;
    EXPECT_LE(box.bottom, r.area.bottom) << r.name;
  }
}

}  // namespace
