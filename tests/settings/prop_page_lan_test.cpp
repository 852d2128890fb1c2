/*
 * Checks the LAN page's model and the model of its filter dialog, both without windows. The page
 * loads copies of the stored filters and shows each as a text row with a check; edits stay in
 * those copies until Save puts them into the stored list. Rows and filters are two parallel lists,
 * so each operation has to change both in the same way. A new filter goes through BeginNew, the
 * dialog, ApplyEdit and EndNew, in that order.
 */
#include "settings/prop_page_lan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/ip_address_dlg.h"

namespace {

CNetworkAddress Filter(const wchar_t* address, const wchar_t* mask, int port, int flag) {
  CNetworkAddress f;
  f.m_dwAddress = CNetworkAddress::ParseDottedText(address);
  f.m_dwMask = CNetworkAddress::ParseDottedText(mask);
  f.m_nPort = port;
  f.m_nFlag = flag;
  return f;
}

// Adds a heap copy, so the caller can pass a temporary.
void AddTo(CNetworkAddressArray& a, const CNetworkAddress& f) { a.Add(new CNetworkAddress(f)); }

std::vector<std::wstring> RowTexts(const CPropPageLanModel& m) {
  std::vector<std::wstring> out;
  for (int i = 0; i < m.Rows().GetItemCount(); ++i) out.emplace_back(m.Rows().GetCellText(i, 0).GetString());
  return out;
}

// Clears every row first, so exactly the given rows end up selected whatever was selected before.
void Select(CPropPageLanModel& m, std::initializer_list<int> rows) {
  for (int i = 0; i < m.Rows().GetItemCount(); ++i) m.Rows().SetItemSelected(i, FALSE);
  for (int r : rows) m.Rows().SetItemSelected(r, TRUE);
}

// Three filters: a network sensed on every port, every address ignored
// on HTTP, a host sensed on 8080.
struct LanPage : ::testing::Test {
  // Load comes last because it reads the settings and filters through the slice; anything added
  // afterwards would not be on the page.
  void SetUp() override {
    AddTo(stored, Filter(L"10.0.0.0", L"255.0.0.0", 0, kNetworkSense));
    AddTo(stored, Filter(L"0.0.0.0", L"0.0.0.0", 80, kNetworkNoSense));
    AddTo(stored, Filter(L"192.168.1.5", L"255.255.255.255", 8080, kNetworkSense));
    settings.m_bSenseHTTP = TRUE;
    settings.m_bSenseOtherPort = FALSE;
    settings.m_nSenseOtherPortNumber = 110;
    page.Load(slice);
  }
  CNetworkAddressArray stored;
  CAutoConnectSettings settings;
  // Declared after settings and stored, which it refers to: what Save writes through it is seen in
  // those two members.
  CLanPageSlice slice{settings, stored};
  CPropPageLanModel page;
};

// The dialog's reading of its texts: what is stored and shown afterwards,
// or which field is refused.
TEST(IPAddressDlg, TextsAreReadIntoTheFilterOrRefusedField) {
  struct Case {
    const wchar_t* address;
    const wchar_t* mask;
    const wchar_t* port;
    int badId;                // 0: accepted
    const wchar_t* summary;   // the row text after OK
    int storedPort;
  } cases[] = {
      {L"192.168.1.77", L"255.255.255.0", L"ALL", 0, L"192.168.1.0 / 255.255.255.0 : ALL", 0},
      {L"all", L"255.255.255.0", L"http", 0, L"ALL : HTTP", 80},
      {L" Al", L"255.255.255.0", L"80", kIdcIpAddress, nullptr, 0},
      {L"10.1.2.3", L"255.255.0.0", L"8080", 0, L"10.1.0.0 / 255.255.0.0 : 8080", 8080},
      {L"10.1.2.3", L"255.255.0.0", L"Telnet", 0, L"10.1.0.0 / 255.255.0.0 : TELNET", 23},
      {L" 172.16.0.1 ", L"255.240.0.0", L"ftp", 0, L"172.16.0.0 / 255.240.0.0 : FTP", 21},
      {L"192.168.1", L"255.255.255.0", L"ALL", kIdcIpAddress, nullptr, 0},
      {L"192.168.1.256", L"255.255.255.0", L"ALL", kIdcIpAddress, nullptr, 0},
      {L"192.168.1.1.1", L"255.255.255.0", L"ALL", kIdcIpAddress, nullptr, 0},
      {L"192.168..1", L"255.255.255.0", L"ALL", kIdcIpAddress, nullptr, 0},
      {L"", L"255.255.255.0", L"ALL", kIdcIpAddress, nullptr, 0},
      {L"abc", L"255.255.255.0", L"ALL", kIdcIpAddress, nullptr, 0},
      {L"192.168.1.1", L"ALL", L"ALL", kIdcIpMask, nullptr, 0},
      {L"192.168.1.1", L"255.255.255.0x", L"ALL", kIdcIpMask, nullptr, 0},
      {L"192.168.1.1", L"255.255.255.0", L"web", kIdcIpPort, nullptr, 0},
      {L"192.168.1.1", L"255.255.255.0", L"65536", kIdcIpPort, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CStringA(c.address).GetString() << " " << CStringA(c.mask).GetString()
                                    << " " << CStringA(c.port).GetString());
    // A valid filter that differs from every row's result, so a refused row can be told from one
    // that was partly stored.
    const CNetworkAddress before = Filter(L"1.2.3.0", L"255.255.255.0", 0, kNetworkSense);
    CIPAddressDlgModel dlg(before);
    dlg.m_strAddress = c.address;
    dlg.m_strMask = c.mask;
    dlg.m_strPort = c.port;
    const std::optional<CPageProblem> r = dlg.OnOK();
    // OnOK returns an empty optional when the texts are accepted, which is mapped to 0 here to
    // match badId.
    EXPECT_EQ(r ? r->controlId : 0, c.badId);
    if (c.badId) {
      EXPECT_FALSE(r->message.IsEmpty());
      EXPECT_TRUE(dlg.GetFilter() == before);  // never read as every address
      continue;
    }
    EXPECT_EQ(std::wstring(dlg.GetFilter().FormatIPv4().GetString()), c.summary);
    EXPECT_EQ(dlg.GetFilter().m_nPort, c.storedPort);
  }
}

TEST(IPAddressDlg, OpensOnTheFilterAndKeepsAnActionNoButtonChose) {
  CIPAddressDlgModel sensed(Filter(L"10.0.0.0", L"255.0.0.0", 80, kNetworkSense));
  EXPECT_EQ(sensed.m_strAddress, L"10.0.0.0");
  EXPECT_EQ(sensed.m_strMask, L"255.0.0.0");
  EXPECT_EQ(sensed.m_strPort, L"HTTP");
  EXPECT_EQ(sensed.m_nAction, 0);
  // Action 0 is sense and 1 is no sense, in place of the flag constants.
  sensed.m_nAction = 1;
  ASSERT_FALSE(sensed.OnOK());
  EXPECT_EQ(sensed.GetFilter().m_nFlag, kNetworkNoSense);

  // Flag 0 is neither sense nor no sense, so the dialog opens with action -1. OK must then leave
  // the flag as it was and not force one of the two choices.
  CIPAddressDlgModel odd(Filter(L"0.0.0.0", L"0.0.0.0", 0, 0));
  EXPECT_EQ(odd.m_strAddress, L"ALL");
  EXPECT_EQ(odd.m_nAction, -1);
  ASSERT_FALSE(odd.OnOK());
  EXPECT_EQ(odd.GetFilter().m_nFlag, 0);
}

TEST_F(LanPage, InitShowsTheSummariesAndTheChecksFromTheActions) {
  EXPECT_EQ(RowTexts(page), (std::vector<std::wstring>{L"10.0.0.0 / 255.0.0.0 : ALL", L"ALL : HTTP",
                                                        L"192.168.1.5 / 255.255.255.255 : 8080"}));
  EXPECT_TRUE(page.Rows().GetCheck(0));
  EXPECT_FALSE(page.Rows().GetCheck(1));
  EXPECT_TRUE(page.Rows().GetCheck(2));
  EXPECT_EQ(page.m_strOtherPort, L"110");
  EXPECT_TRUE(page.m_bSenseHttp);
}

// The buttons follow how many rows are selected, however the selection
// came about; up and down need a second filter to pass.
TEST_F(LanPage, RowButtonsFollowTheSelectedCount) {
  const int rowButtons[] = {kIdcLanEdit, kIdcLanDelete, kIdcLanCopy, kIdcLanUp, kIdcLanDown};
  for (int id : rowButtons) EXPECT_FALSE(page.IsEnabled(id)) << id;
  Select(page, {0, 2});
  for (int id : rowButtons) EXPECT_TRUE(page.IsEnabled(id)) << id;
  // One of the two rows loses its selection: the other still counts.
  page.Rows().SetItemSelected(0, FALSE);
  for (int id : rowButtons) EXPECT_TRUE(page.IsEnabled(id)) << id;
  EXPECT_TRUE(page.IsEnabled(kIdcLanNew));

  // With a single filter there is no other row to pass, so up and down stay off even though the
  // row is selected.
  CNetworkAddressArray one;
  AddTo(one, Filter(L"10.0.0.0", L"255.0.0.0", 0, kNetworkSense));
  CPropPageLanModel single;
  CLanPageSlice oneSlice{settings, one};
  single.Load(oneSlice);
  single.Rows().SetItemSelected(0, TRUE);
  EXPECT_TRUE(single.IsEnabled(kIdcLanEdit));
  EXPECT_TRUE(single.IsEnabled(kIdcLanDelete));
  EXPECT_TRUE(single.IsEnabled(kIdcLanCopy));
  EXPECT_FALSE(single.IsEnabled(kIdcLanUp));
  EXPECT_FALSE(single.IsEnabled(kIdcLanDown));

  EXPECT_FALSE(page.IsEnabled(kIdcLanOtherPort));
  page.m_bSenseOther = TRUE;
  EXPECT_TRUE(page.IsEnabled(kIdcLanOtherPort));
}

// BeginNew appends a default filter and selects only its row; EndNew with false takes both row and
// filter away again. The changed mark stays set, so Save replaces the stored objects although
// their contents are the same.
TEST_F(LanPage, NewThenCancelLeavesTheRowsButStillRewritesTheListOnSave) {
  const int row = page.BeginNew();
  EXPECT_EQ(row, 3);
  EXPECT_EQ(page.Rows().GetSelectedCount(), 1);
  EXPECT_TRUE(page.Rows().IsItemSelected(3));
  EXPECT_EQ(page.Rows().GetCellText(3, 0), L"192.168.0.0 / 255.255.255.0 : ALL");
  EXPECT_FALSE(page.Rows().GetCheck(3));
  page.EndNew(row, false);
  EXPECT_EQ(page.Rows().GetItemCount(), 3);
  EXPECT_EQ(page.Filters().GetSize(), 3);
  EXPECT_TRUE(page.IsListChanged());

  // Kept only to compare addresses after Save; it must not be read through then, since the list
  // has been refilled.
  const CNetworkAddress* firstBefore = stored.GetAt(0);
  EXPECT_TRUE(page.Save(slice));
  EXPECT_TRUE(page.IsFilterListSaved());
  ASSERT_EQ(stored.GetSize(), 3);
  EXPECT_NE(stored.GetAt(0), firstBefore);  // replaced by the page's copies
  EXPECT_EQ(stored.GetAt(2)->FormatIPv4(), L"192.168.1.5 / 255.255.255.255 : 8080");
}

TEST_F(LanPage, NewWithOkAndEditReachTheMainWindowsList) {
  const int row = page.BeginNew();
  // The dialog model works on a copy of the filter, so nothing reaches the page until ApplyEdit
  // hands the result back for that row.
  CIPAddressDlgModel dlg(*page.Filters().GetAt(row));
  dlg.m_strAddress = L"192.168.1.77";
  dlg.m_nAction = 0;
  ASSERT_FALSE(dlg.OnOK());
  page.ApplyEdit(row, dlg.GetFilter());
  page.EndNew(row, true);
  EXPECT_EQ(page.Rows().GetCellText(3, 0), L"192.168.1.0 / 255.255.255.0 : ALL");
  EXPECT_TRUE(page.Rows().GetCheck(3));

  page.Save(slice);
  ASSERT_EQ(stored.GetSize(), 4);
  EXPECT_EQ(stored.GetAt(3)->m_dwAddress, 0xC0A80100u);
  EXPECT_EQ(stored.GetAt(3)->m_nFlag, kNetworkSense);
}

TEST_F(LanPage, DeleteAsksForOneOrSeveralAndRemovesFromTheBottomUp) {
  CLanQuestion q;
  EXPECT_FALSE(page.GetDeleteQuestion(&q));
  Select(page, {1});
  ASSERT_TRUE(page.GetDeleteQuestion(&q));
  EXPECT_EQ(q.caption, L"フィルタの削除の確認");
  EXPECT_EQ(q.text, L"ALL : HTTP を削除してもよろしいですか？");
  Select(page, {0, 2});
  ASSERT_TRUE(page.GetDeleteQuestion(&q));
  EXPECT_EQ(q.caption, L"複数フィルタの削除の確認");
  EXPECT_EQ(q.text, L"これら2 個のフィルタを削除してもよろしいですか？");

  // Rows 0 and 2 are selected. Removing row 2 first keeps index 0 valid; starting at the top would
  // shift the last filter to index 1 and leave 2 past the end.
  page.DeleteSelected();
  EXPECT_EQ(RowTexts(page), (std::vector<std::wstring>{L"ALL : HTTP"}));
  ASSERT_EQ(page.Filters().GetSize(), 1);
  EXPECT_EQ(page.Filters().GetAt(0)->m_nPort, 80);
  EXPECT_TRUE(page.IsListChanged());
}

TEST_F(LanPage, DuplicateAndMoveKeepRowsAndFiltersInStep) {
  Select(page, {0, 2});
  // Copies of rows 0 and 2 go to the end in the same order, as rows 3 and 4, and the selection
  // moves from the originals to them.
  page.DuplicateSelected();
  ASSERT_EQ(page.Rows().GetItemCount(), 5);
  EXPECT_FALSE(page.Rows().IsItemSelected(0));
  EXPECT_FALSE(page.Rows().IsItemSelected(2));
  EXPECT_TRUE(page.Rows().IsItemSelected(3));
  EXPECT_TRUE(page.Rows().IsItemSelected(4));
  EXPECT_EQ(page.Rows().GetCellText(3, 0), page.Rows().GetCellText(0, 0));
  EXPECT_EQ(page.Rows().GetCellText(4, 0), page.Rows().GetCellText(2, 0));

  Select(page, {1});
  EXPECT_TRUE(page.MoveSelected(-1));
  // The row is already at the top after the first move, so nothing moves and false is returned.
  EXPECT_FALSE(page.MoveSelected(-1));
  // Rows and filters are moved separately, so each row's text is compared with the filter at the
  // same index. If they drifted apart, an edit or delete would hit a different filter from the one
  // shown.
  for (int i = 0; i < page.Rows().GetItemCount(); ++i)
    EXPECT_EQ(page.Rows().GetCellText(i, 0), page.Filters().GetAt(i)->FormatIPv4()) << i;
  EXPECT_EQ(page.Rows().GetCellText(0, 0), L"ALL : HTTP");
}

TEST_F(LanPage, SaveWritesTheSwitchesAndTheLeadingNumberOfThePortField) {
  struct Case {
    const wchar_t* text;
    // Reading stops at the first character that is no digit, so "110x" gives 110, and text without
    // a leading number gives 0. A number too large is held at 65535.
    int stored;
  } cases[] = {{L"8080", 8080}, {L"abc", 0}, {L"110x", 110}, {L"", 0}, {L"99999999999", 65535}};
  for (const Case& c : cases) {
    page.m_strOtherPort = c.text;
    page.Save(slice);
    EXPECT_EQ(settings.m_nSenseOtherPortNumber, c.stored) << CStringA(c.text).GetString();
  }
  page.m_bSenseAll = TRUE;
  page.m_bSenseHttp = FALSE;
  page.m_strOtherPort = L"0";
  EXPECT_TRUE(page.Save(slice));
  EXPECT_TRUE(settings.m_bSenseALL);
  EXPECT_FALSE(settings.m_bSenseHTTP);
  EXPECT_FALSE(page.IsFilterListSaved());  // the filters were not touched
  // The same values a second time: Save compares with what is stored and reports no change.
  EXPECT_FALSE(page.Save(slice));
}

// Before Load the page's fields hold nothing taken from the settings, so a Save that wrote them
// would replace port 42 and empty the filter list. It has to return false and leave both alone.
TEST(LanPageModel, SaveBeforeInitChangesNothing) {
  CNetworkAddressArray stored;
  AddTo(stored, Filter(L"10.0.0.0", L"255.0.0.0", 0, kNetworkSense));
  CAutoConnectSettings s;
  s.m_nSenseOtherPortNumber = 42;
  CPropPageLanModel page;
  CLanPageSlice slice{s, stored};
  EXPECT_FALSE(page.Save(slice));
  EXPECT_EQ(s.m_nSenseOtherPortNumber, 42);
  EXPECT_EQ(stored.GetSize(), 1);
}

}  // namespace
