// The find dialog's rules: the flags of each request, the text it
// remembers, the places and the filter that follows the typing.
#include "controls/find_dlg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One record for both callbacks, so a single ordered list shows which was called and in what
// order; filter tells them apart.
struct Call {
  bool filter;
  CString text;
  UINT flags;
  BOOL on;
  bool operator==(const Call&) const = default;
};

struct Owner {
  std::vector<Call> calls;
  CFindDlgLogic::FindFn Find() {
    // A find request has no on/off state, so TRUE is filled in to keep records comparable. The
    // lambda captures this, so the Owner must stay in place while the dialog logic can still call
    // it.
    return [this](const CString& t, UINT f) { calls.push_back({false, t, f, TRUE}); };
  }
  CFindDlgLogic::FilterFn Filter() {
    return [this](const CString& t, UINT f, BOOL on) { calls.push_back({true, t, f, on}); };
  }
};

CFindKindSettings Defaults() {
  CFindKindSettings s;
  // -1 in the position means none is stored yet: HasStoredPosition() is false until OnClose writes
  // real values.
  s.m_nPosX = s.m_nPosY = s.m_nWidth = s.m_nHeight = -1;
  // The three place bits, 0x100, 0x200 and 0x400, all set.
  s.m_nFlag = 0x700;
  s.m_bExceptInAlpabetPhrase = TRUE;
  return s;
}

// The order matches CFindDlgView::checked and the place bits: first 0x100, second 0x200, third
// 0x400.
const std::array<CString, 3> kMailLabels = {L"タイトル", L"本文", L"送信者名/アドレス"};

CFindDlgView View(const wchar_t* text, bool a = true, bool b = true, bool c = true) {
  CFindDlgView v;
  v.text = text;
  v.checked = {a, b, c};
  return v;
}

TEST(FindDlg, TheSameTextGetsTheNewTextFlagOnlyTheFirstTime) {
  CFindKindSettings s = Defaults();
  Owner owner;
  CFindDlgLogic dlg(s, L"メールの検索", kMailLabels, owner.Find(), owner.Filter(), false);
  dlg.OnFindNext(View(L"abc"));
  dlg.OnFindNext(View(L"abc"));
  dlg.OnFindPrev(View(L"abc", true, false, true));
  // Case counts: "ABC" is a new text.
  dlg.OnFindPrev(View(L"ABC", false, true, false));
  // Each value is places plus 0x10 for a new text plus direction, 1 for next and 2 for previous.
  // The third call has the first and third places, 0x100 + 0x400, and 2, giving 0x502; the last
  // has 0x200 + 0x10 + 2 = 0x212.
  EXPECT_EQ(owner.calls, (std::vector<Call>{{false, L"abc", 0x711, TRUE},
                                            {false, L"abc", 0x701, TRUE},
                                            {false, L"abc", 0x502, TRUE},
                                            {false, L"ABC", 0x212, TRUE}}));
  // The logic writes to the caller's settings, which hold the last request, so they must outlive
  // it.
  EXPECT_EQ(s.m_strKeyword, CString(L"ABC"));
  EXPECT_EQ(s.m_nFlag, 0x212);
}

TEST(FindDlg, TheOptionIsStoredBeforeEveryCallAndIsNoFlag) {
  CFindKindSettings s = Defaults();
  CFindKindSettings seen;
  // The settings are copied inside the callback, since looking at them after OnFindNext would not
  // show whether they were stored before the call.
  CFindDlgLogic dlg(s, L"", kMailLabels, [&](const CString&, UINT) { seen = s; }, {}, false);
  CFindDlgView v = View(L"x");
  v.exceptInAlphaPhrase = false;
  dlg.OnFindNext(v);
  EXPECT_EQ(seen.m_bExceptInAlpabetPhrase, FALSE);
  EXPECT_EQ(seen.m_nFlag, 0x711);
}

TEST(FindDlg, FindButtonsNeedATextAndAPlace) {
  CFindKindSettings s = Defaults();
  Owner owner;
  CFindDlgLogic dlg(s, L"", kMailLabels, owner.Find(), {}, false);
  const struct {
    CFindDlgView view;
    bool enabled;
  } rows[] = {
      {View(L"x"), true},
      {View(L"x", false, false, true), true},
      {View(L"x", false, false, false), false},
      {View(L""), false},
  };
  for (const auto& r : rows) {
    // Both events return whether the find buttons are to be enabled.
    EXPECT_EQ(dlg.OnPlaceClicked(r.view), r.enabled) << r.view.text.GetString();
    // Typing into the box keeps to the same rule.
    EXPECT_EQ(dlg.OnTextEdited(r.view), r.enabled) << r.view.text.GetString();
  }
  // Without a filter, neither event asks the owner anything.
  EXPECT_TRUE(owner.calls.empty());

  // A dialog without places needs only a text.
  CFindDlgLogic bare(s, L"", {}, owner.Find(), {}, false);
  EXPECT_FALSE(bare.IsPlacesLabelShown());
  EXPECT_TRUE(bare.AreFindButtonsEnabled(View(L"x", false, false, false)));
}

TEST(FindDlg, WithTheFilterOnTypingRefiltersAndAnEmptyTextWaitsForTheButton) {
  CFindKindSettings s = Defaults();
  Owner owner;
  // The last argument starts the filter button pressed, so typing filters without a click first.
  CFindDlgLogic dlg(s, L"", kMailLabels, owner.Find(), owner.Filter(), true);
  dlg.OnTextEdited(View(L"a"));
  dlg.OnTextEdited(View(L"ab"));
  // The text is still "ab", so 0x10 is absent and only the first place's 0x100 is left.
  dlg.OnPlaceClicked(View(L"ab", true, false, false));
  dlg.OnTextEdited(View(L""));
  EXPECT_EQ(owner.calls.size(), 3u);
  // The filter button while pressed: off, with the empty text.
  dlg.OnFilterButton(View(L""));
  // Not pressed, an empty text does nothing at all.
  dlg.SetFilterPressed(false);
  dlg.OnFilterButton(View(L""));
  dlg.OnFindNext(View(L""));
  EXPECT_EQ(owner.calls, (std::vector<Call>{{true, L"a", 0x710, TRUE},
                                            {true, L"ab", 0x710, TRUE},
                                            {true, L"ab", 0x100, TRUE},
                                            {true, L"", 0, FALSE}}));
}

TEST(FindDlg, OpeningShowsTheStoredPlacesAndClosingKeepsPositionAndPlaces) {
  CFindKindSettings s = Defaults();
  s.m_strKeyword = L"last";
  s.m_nFlag = 0x511;  // direction bits of the last search stay in the value
  Owner owner;
  CFindDlgLogic spam(s, L"", {L"アドレス", L"", L"コメント"}, owner.Find(), {}, false);
  EXPECT_FALSE(spam.HasStoredPosition());
  EXPECT_FALSE(spam.HasFilter());
  const CFindDlgView v = spam.InitialView();
  EXPECT_EQ(v.text, CString(L"last"));
  // From 0x511 only 0x100 and 0x400 count as places; 0x10 and 0x01 check nothing.
  EXPECT_EQ(v.checked, (std::array<bool, 3>{true, false, true}));
  EXPECT_TRUE(v.exceptInAlphaPhrase);

  spam.OnClose(View(L"last", false, true, true), 40, 50, 300, 120);
  EXPECT_EQ(s.m_nPosX, 40);
  EXPECT_EQ(s.m_nPosY, 50);
  EXPECT_EQ(s.m_nWidth, 300);
  EXPECT_EQ(s.m_nHeight, 120);
  // Rebuilt from the checked places alone, 0x200 + 0x400; the old 0x11 is dropped.
  EXPECT_EQ(s.m_nFlag, 0x600);
  EXPECT_TRUE(spam.HasStoredPosition());
}

TEST(FindDlg, KindNames) {
  EXPECT_EQ(FindKindIndex(L"Mail"), kFindKindMail);
  EXPECT_EQ(FindKindIndex(L"Spam"), kFindKindSpam);
  // Kind names are matched with case, and -1 means no such kind.
  EXPECT_EQ(FindKindIndex(L"mail"), -1);
}

}  // namespace
