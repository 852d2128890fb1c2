/*
 * Checks the dialog's rules as plain functions, with no window opened. One table fixes what
 * GetSpamAppendForm gives for a mode and the propDlg flag; the second test covers the exclusion
 * count's text, when its box shows, and how UrlEditState tells generated text from a hand edit.
 * The functions share no state, so each check stands alone.
 */
#include "arrival/spam_append_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring AsWide(const CString& s) { return std::wstring(s.view()); }

TEST(SpamAppendRulesTest, FormsOfTheModes) {
  // In the rows with propDlg set, the add button is shown but disabled. Mode 536 therefore changes
  // its default button from 217 to 3, the other rows having 3 throughout.
  struct Case {
    int mode;
    bool propDlg;
    const wchar_t* caption;
    UINT icon;
    CSpamAppendSection section;
    bool showAdd, addEnabled;
    int defaultButton;
  } cases[] = {
      {209, false, L"迷惑メールエントリの追加 (メールアドレスで)", 316, CSpamAppendSection::Address, true, true, 3},
      {209, true, L"編集中のエントリのメールアドレス変更", 620, CSpamAppendSection::Address, true, false, 3},
      {536, false, L"ホワイトリストに追加 (メールアドレスで)", 276, CSpamAppendSection::Address, true, true, 217},
      {536, true, L"ホワイトリストに追加 (メールアドレスで)", 276, CSpamAppendSection::Address, true, false, 3},
      {210, true, L"編集中のエントリへパターン追加 (URL)", 526, CSpamAppendSection::Urls, true, false, 3},
      {663, false, L"迷惑メールエントリの追加 (タイトルで)", 661, CSpamAppendSection::String, true, true, 3},
      {216, false, L"迷惑メールエントリの追加 (パターンのもとを作成・編集)", 335, CSpamAppendSection::Pattern, false, true, 3},
  };
  for (const Case& c : cases) {
    const CSpamAppendForm f = GetSpamAppendForm(c.mode, c.propDlg);
    EXPECT_EQ(AsWide(f.caption), c.caption) << c.mode;
    EXPECT_EQ(f.icon, c.icon) << c.mode;
    EXPECT_EQ(f.section, c.section) << c.mode;
    EXPECT_EQ(f.showAdd, c.showAdd) << c.mode;
    EXPECT_EQ(f.addEnabled, c.addEnabled) << c.mode;
    EXPECT_EQ(f.defaultButton, c.defaultButton) << c.mode;
  }
  EXPECT_EQ(AsWide(GetSpamAppendForm(536, false).note1), L"以下のメールアドレスが保護対象になります。");
  EXPECT_EQ(AsWide(GetSpamAppendForm(210, false).label), L"URLパターン:");
}

TEST(SpamAppendRulesTest, UrlListCountAndHandEdits) {
  EXPECT_EQ(AsWide(ExcludedCountText(2)), L"除外URLにより2件が除外済み");
  EXPECT_TRUE(ExcludedCountText(0).IsEmpty());
  EXPECT_FALSE(ShowExcludedBox(0, false));
  // With nothing excluded, the box shows only if its second argument is true.
  EXPECT_TRUE(ShowExcludedBox(0, true));  // stays while it is on
  const CString full = L"http://a.example/x";
  const CString cut = L"http://a.example/";
  // The edited text is compared with the full list and then the cut one: matching either makes it
  // generated, and only the cut match checks the box.
  EXPECT_TRUE(UrlEditState(full, full, cut).generated);
  EXPECT_FALSE(UrlEditState(full, full, cut).cutChecked);
  EXPECT_TRUE(UrlEditState(cut, full, cut).cutChecked);
  // Ending in y, it matches neither form, so it counts as a hand edit.
  EXPECT_FALSE(UrlEditState(L"http://a.example/y", full, cut).generated);
}

}  // namespace
