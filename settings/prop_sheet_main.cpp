/*
 * Works out what the settings sheet should do when it opens, saves, closes or shows an assistant
 * notice, from facts passed in as arguments. Most functions here only return values for the window
 * to carry out, and the tables and texts they read are constant. CatchUpAfterPagesSaved is
 * different: it acts on the pages and the arrival list directly, and the order of its calls
 * matters.
 */
#include "settings/prop_sheet_main.h"

#include <algorithm>

#include "app/shell/arrival_list_port.h"
#include "controls/icon_ids.h"
#include "settings/settings_page_links.h"

namespace {

// Indexed by ESheetTab, so the entries must stay in the order of that enum.
constexpr CSheetTabInfo kTabs[kSheetTabCount] = {
    {L"アクセス", kIconProgram},    {L"ダイヤル", kIconDialup},   {L"LAN", kIconLan},
    {L"メール", kIconMailPage},     {L"新着動作", kIconNewArrival}, {L"表示", kIconViewPage},
    {L"オプション", kIconOptionPage}, {L"データ", kIconDataFolder},
};

// The groups a page's keys are in, tested only when the page was shown.
struct CPageGroups {
  ESheetTab tab;
  ESettingsGroup groups[3];
  // Only the first count groups are real. The remaining slots are zero-filled and would be tested
  // as whichever group has the value 0.
  int count;
};
// The mail tab has no entry; its changes count through accountListChanged instead.
constexpr CPageGroups kPageGroups[] = {
    {ESheetTab::Access, {ESettingsGroup::Timing}, 1},
    {ESheetTab::Dialup, {ESettingsGroup::RasEntry}, 1},
    {ESheetTab::Lan, {ESettingsGroup::LanSense}, 1},
    // The new-arrival page's own dialogs edit the balloon and the message.
    {ESheetTab::NewArrival, {ESettingsGroup::Action, ESettingsGroup::Balloon, ESettingsGroup::Message}, 3},
    {ESheetTab::View, {ESettingsGroup::Display}, 1},
    {ESheetTab::Option, {ESettingsGroup::Option}, 1},
    {ESheetTab::Data, {ESettingsGroup::Data}, 1},
};

bool SheetGroupsChanged(const SettingsGroupChanged& changed) {
  return changed(ESettingsGroup::ConfigSheet) || changed(ESettingsGroup::TextEditor);
}

}  // namespace

// The index is not checked, so tab must be one of the enum's values.
const CSheetTabInfo& SheetTabInfo(ESheetTab tab) { return kTabs[static_cast<int>(tab)]; }

DWORD SaveFlagsAfterOk(const CSheetSaveFacts& facts, const SettingsGroupChanged& changed) {
  DWORD bits = 0;
  // 0x02, 0x04 and 0x08 together make 0x0E.
  if (facts.accountListChanged) bits |= kSheetSaveSettings | kSheetSaveArrived | kSheetSaveDeleted;
  if (facts.lanFiltersChanged) bits |= kSheetSaveSettings;
  if (facts.rasEntriesChanged) bits |= kSheetSaveSettings;
  // The group tests below can add nothing but this bit, so they are skipped once it is set.
  if (bits & kSheetSaveSettings) return bits;
  if (SheetGroupsChanged(changed)) return bits | kSheetSaveSettings;
  for (const CPageGroups& page : kPageGroups) {
    // A page that was never activated cannot have edited its groups.
    if (!facts.activated[static_cast<int>(page.tab)]) continue;
    for (int i = 0; i < page.count; ++i)
      if (changed(page.groups[i])) return bits | kSheetSaveSettings;
  }
  return bits;
}

CSheetCloseResult DecideSheetClose(const CSheetCloseFacts& facts, int storedX, int storedY,
                                   const SettingsGroupChanged& changed) {
  CSheetCloseResult r;
  // A move along one axis is enough: stored (100, 200) and now (100, 240) stores the new position.
  if (facts.posX != storedX || facts.posY != storedY) {
    r.storePosition = true;
    r.addBits |= kSheetSaveSettings;
  }
  if (facts.currentPage != facts.startPage) {
    r.storePage = true;
    r.addBits |= kSheetSaveSettings;
  }
  if (SheetGroupsChanged(changed)) r.addBits |= kSheetSaveSettings;
  return r;
}

PlacementPoint SheetStartPosition(int storedX, int storedY, LONG width, LONG height, const PlacementRect& area) {
  if (!IsSheetPositionUnset(storedX, storedY)) return {storedX, storedY};
  // With an area ending at (1920, 1040), a sheet of 800 by 600 starts at (1120, 440).
  return {area.right - width, area.bottom - height};
}

const CSheetTexts& SheetTexts() {
  static constexpr CSheetTexts kSheetTexts = {
      L"Quillon - 設定",
      L"一時休止",
      L"Quillonの休止",
      L"バージョン情報(&A)...",
      L"Quillonの終了(&X)",
      L"Quillon - アシスタント",
      L"OK",
      L"まず、メールアカウントの設定をして下さい。",
      L"まず、「新規」ボタンを押してメールアカウントを設定して下さい。",
      L"タイムスケジュールを使用するように設定されてますが、\r\n予定時刻がありません。時刻を追加してください。",
  };
  return kSheetTexts;
}

// A code without a case returns the defaults, which only close the current notice.
CSheetHint DecideSheetHint(LPARAM hint, int accountRows, const PlacementRect& sheet) {
  CSheetHint h;
  switch (hint) {
    case kHintNoAccount:
      h.showMailPage = true;
      h.selectIncompleteAccount = true;
      h.showNotice = true;
      h.text = accountRows > 0 ? SheetTexts().hintAccountFirst : SheetTexts().hintAccountNew;
      h.target = accountRows > 0 ? ESheetHintTarget::EditButton : ESheetHintTarget::NewButton;
      h.x = sheet.right + 50;
      h.y = sheet.bottom - 30;
      h.placementFlags = 6;
      break;
    case kHintNoDialupEntry:
      h.dropDownDialupEntry = true;
      break;
    case kHintEmptySchedule:
      h.showNotice = true;
      h.text = SheetTexts().hintEmptySchedule;
      h.x = sheet.right;
      h.y = sheet.top + 20;
      h.placementFlags = 8;
      break;
    default:
      break;
  }
  return h;
}

// Having no rows is tested first. With three rows, one of them incomplete, the notice points at
// the edit button; with none incomplete, show stays false.
CSheetAccountHint ChooseAccountHint(int accountRows, int incompleteRows) {
  CSheetAccountHint h;
  if (accountRows <= 0) {
    h.show = true;
    h.text = SheetTexts().hintAccountNew;
    h.target = ESheetHintTarget::NewButton;
  } else if (incompleteRows > 0) {
    h.show = true;
    h.text = SheetTexts().hintAccountFirst;
    h.target = ESheetHintTarget::EditButton;
  }
  return h;
}

CSheetHintStep NextAccountHint(const CSheetAccountHint& shown, int accountRows, int incompleteRows) {
  CSheetHintStep step;
  step.next = ChooseAccountHint(accountRows, incompleteRows);
  // Once every account is complete next.show is false, so keep is false too and the notice closes
  // without a successor.
  step.keep = step.next.show && step.next.text == shown.text && step.next.target == shown.target;
  return step;
}

PlacementPoint PlaceNoticeBeside(const PlacementRect& target, const PlacementRect& sheet,
                                 const PlacementRect& buttonRow, LONG boxWidth, LONG boxHeight,
                                 const PlacementRect& workArea) {
  // The outer max wins when the box is taller than the work area, so its top stays visible. With
  // an area from 0 to 1040 and a box 200 high, y = 900 becomes 840.
  const auto clampY = [&](LONG y) { return std::max(workArea.top, std::min(y, workArea.bottom - boxHeight)); };
  const auto clampX = [&](LONG x) { return std::max(workArea.left, std::min(x, workArea.right - boxWidth)); };
  // Level with the target: the box's top on the target's, as far as the
  // work area lets it.
  LONG y = clampY(target.top);
  // With the sheet's left at 300, a box 250 wide and the gap of 8, the box starts at 42 and fits
  // an area that begins at 0.
  if (sheet.left - kNoticeGap - boxWidth >= workArea.left) return {sheet.left - kNoticeGap - boxWidth, y};
  if (sheet.right + kNoticeGap + boxWidth <= workArea.right) return {sheet.right + kNoticeGap, y};
  // Over the sheet, beside the target, clear of the button row.
  LONG x = target.left - kNoticeGap - boxWidth;
  if (x < workArea.left) x = target.right + kNoticeGap;
  x = clampX(x);
  // The comparisons are strict, so a box that merely touches the row does not count as over it.
  const bool overRow = x < buttonRow.right && x + boxWidth > buttonRow.left && y < buttonRow.bottom &&
                       y + boxHeight > buttonRow.top;
  // Only y changes: the box moves up until it ends one gap above the row, as far as the work area
  // allows.
  if (overRow) y = clampY(buttonRow.top - kNoticeGap - boxHeight);
  return {x, y};
}

bool CatchUpAfterPagesSaved(IMailPageLinks* mail, INewArrivalPageLinks* arrival, IArrivalListPort& list,
                            BOOL deleteSpamMail) {
  const bool accounts = mail && mail->IsAccountListChanged();
  if (list.IsArrivalMailDlgOpen()) {
    // Rebuilding the trees takes precedence; the spam-removal state is updated separately only
    // when the accounts stayed the same.
    if (accounts)
      list.RefreshArrivalTrees();
    else if (mail && mail->IsSpamRemovalChanged())
      list.ShowSpamRemovalState(deleteSpamMail);
    if (arrival && arrival->IsProgramChanged()) list.RecalcLayout();
  }
  // Runs even when the list is closed, and must stay after the refresh, since until then tree
  // items may still point at the replaced accounts.
  if (mail) mail->ReleaseReplacedAccounts();
  return accounts;
}
