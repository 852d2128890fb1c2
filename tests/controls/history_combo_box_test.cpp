// The history combo box's rules: the history handed over and back, the
// list it shows, and deleting and restoring entries on the popup list.
#include "controls/history_combo_box.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CString> Texts(std::initializer_list<const wchar_t*> texts) {
  std::vector<CString> v;
  for (const wchar_t* t : texts) v.emplace_back(t);
  return v;
}

TEST(HistoryComboBox, HandedOverTextsKeepTheirOrderWithoutEmptiesOrRepeats) {
  const struct {
    const wchar_t* current;
    std::vector<CString> texts;
    std::vector<CString> history;
  } rows[] = {
      {L"C", Texts({L"A", L"", L"A", L"B"}), Texts({L"C", L"A", L"B"})},
      // A current text already there moves to the top.
      {L"B", Texts({L"A", L"B"}), Texts({L"B", L"A"})},
      // Texts differing only in case are different entries.
      {L"", Texts({L"abc", L"ABC", L"Abc", L"abc"}), Texts({L"abc", L"ABC", L"Abc"})},
      {L"", Texts({L"", L""}), Texts({})},
  };
  for (const auto& r : rows) {
    CHistoryComboBoxLogic h;
    h.InitHistory(r.current, r.texts, 4);
    EXPECT_EQ(h.GetEntries(), r.history) << r.current;
  }
}

TEST(HistoryComboBox, AnEmptyHistoryShowsOneEmptyEntryAndHandsBackEmptySlots) {
  CHistoryComboBoxLogic h;
  h.InitHistory(L"", {}, 20);
  EXPECT_EQ(h.ListEntries(), Texts({L""}));
  EXPECT_FALSE(h.OpensMenuOnRightClick(0));

  std::vector<CString> slots(20, CString(L"old"));
  CString current = L"was";
  EXPECT_TRUE(h.GetHistory(L"typed", current, slots));
  EXPECT_EQ(current, CString(L"typed"));
  EXPECT_EQ(slots, std::vector<CString>(20));
  // Asked again with nothing changed, it says so.
  EXPECT_FALSE(h.GetHistory(L"typed", current, slots));
}

TEST(HistoryComboBox, AddingMovesATextToTheTopAndHandsBackOnlyTheSlots) {
  CHistoryComboBoxLogic h;
  h.InitHistory(L"", Texts({L"A", L"B"}), 2);
  EXPECT_TRUE(h.AddHistory(L"B"));
  EXPECT_FALSE(h.AddHistory(L"B"));
  EXPECT_FALSE(h.AddHistory(L""));
  EXPECT_TRUE(h.AddHistory(L"b"));
  EXPECT_EQ(h.GetEntries(), Texts({L"b", L"B", L"A"}));
  EXPECT_EQ(h.FindHistory(L"A"), 2);
  EXPECT_EQ(h.FindHistory(L"a"), -1);

  // The history is not trimmed; the surplus is not handed back.
  std::vector<CString> slots(2);
  CString current;
  EXPECT_TRUE(h.GetHistory(L"b", current, slots));
  EXPECT_EQ(slots, Texts({L"b", L"B"}));
}

TEST(HistoryComboBox, DeletingFollowsTheWindowTextAndTheLine) {
  CHistoryComboBoxLogic h;
  h.InitHistory(L"", Texts({L"A", L"B", L"C"}), 20);

  // Deleting another entry leaves the text; the line stays on the next.
  auto d = h.DeleteEntry(0, L"C");
  EXPECT_TRUE(d.done);
  EXPECT_EQ(d.windowText, CString(L"C"));
  EXPECT_EQ(d.line, 0);
  // The entry that is also the text: the text becomes the first entry;
  // the last line deleted, the line moves up.
  d = h.DeleteEntry(1, L"C");
  EXPECT_EQ(d.windowText, CString(L"B"));
  EXPECT_EQ(d.line, 0);
  EXPECT_EQ(h.GetMenuLine(), 0);
  // The last entry: the text empties.
  d = h.DeleteEntry(0, L"B");
  EXPECT_EQ(d.windowText, CString());
  EXPECT_EQ(d.line, -1);
  EXPECT_EQ(h.ListEntries(), Texts({L""}));
  EXPECT_FALSE(h.CanDelete());
  // Nothing left to delete, but something to restore: the menu opens.
  EXPECT_TRUE(h.OpensMenuOnRightClick(-1));
  EXPECT_FALSE(h.DeleteEntry(0, L"").done);
}

TEST(HistoryComboBox, RestoringBringsBackTheLaterDeletedTextFirst) {
  CHistoryComboBoxLogic h;
  h.InitHistory(L"", Texts({L"A", L"B", L"C", L"D"}), 20);
  h.DeleteEntry(1, L"");  // B
  h.DeleteEntry(1, L"");  // C
  EXPECT_EQ(h.GetDeleted(), (std::deque<CString>{L"C", L"B"}));

  EXPECT_EQ(h.RestoreEntry(1), 1);
  EXPECT_EQ(h.GetEntries(), Texts({L"A", L"C", L"D"}));
  // No line selected: the line the menu was shown for.
  h.SetMenuLine(0);
  EXPECT_EQ(h.RestoreEntry(-1), 0);
  EXPECT_EQ(h.GetEntries(), Texts({L"B", L"A", L"C", L"D"}));
  EXPECT_EQ(h.RestoreEntry(0), -1);
  EXPECT_FALSE(h.CanRestore());
}

TEST(HistoryComboBox, ARestoredTextTypedInAgainMeanwhileIsKeptOnce) {
  CHistoryComboBoxLogic h;
  h.InitHistory(L"", Texts({L"A", L"B"}), 20);
  h.DeleteEntry(0, L"");
  h.AddHistory(L"A");
  EXPECT_EQ(h.RestoreEntry(1), 0);
  EXPECT_EQ(h.GetEntries(), Texts({L"A", L"B"}));
}

}  // namespace
