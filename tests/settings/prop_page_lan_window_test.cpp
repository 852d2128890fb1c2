// The LAN and dial-up pages on a real settings sheet, driven as a user
// does: a new filter typed into the filter dialog and OK'd, the sheet's OK
// writing it into the program's list; and the dial-up page opened
// where there is no dial-up, which leaves the stored entry alone.
#include "settings/prop_page_lan_window.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "controls/icon_ids.h"
#include "controls/reorder_list_window.h"
#include "settings/ip_address_dlg_window.h"
#include "settings/prop_page_dialup_window.h"
#include "tests/settings/page_fixture_window.h"
#include "tests/support/wx_test.h"

namespace {

class LanSheetTest : public PageWindowTest {
 protected:
  // A modeless sheet with the dial-up and LAN pages, on page index.
  CExPropertySheet* Open(int index) {
    sheet = new CExPropertySheet(L"Quillon - 設定", nullptr, index);
    sheet->AddExPage(new CPropPageDialup(context), kIconDialup);
    sheet->AddExPage(new CPropPageLan(context), kIconLan);
    if (!sheet->CreateModeless()) return nullptr;
    sheet->SetActivePageIndex(index);
    return sheet;
  }
};

// What was just set on a control reaches the screen on the toolkit's next
// frames: a screenshot waits until every control has drawn again.
void LetItPaint(wxWindow* window) {
  // Away from the window, so no tooltip of its controls covers it.
  wxUIActionSimulator().MouseMove(window->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
  WaitUntilPainted(window);
}

CIPAddressDlg* FindFilterDialog() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* dlg = dynamic_cast<CIPAddressDlg*>(w); dlg && dlg->IsShown()) return dlg;
  return nullptr;
}

TEST_F(LanSheetTest, ANewFilterTypedIntoTheDialogReachesTheProgramOnOk) {
  context.networkAddresses.Add(new CNetworkAddress(0x0A000000, 0xFF000000, FALSE, 0, kNetworkSense));
  CAutoConnectSettings& ac = context.settings.autoConnect;
  ac.m_bSenseHTTP = TRUE;
  ac.m_nSenseOtherPortNumber = 110;

  CExPropertySheet* shown = Open(1);
  ASSERT_NE(shown, nullptr);
  wxWeakRef<wxDialog> alive(sheet);
  ASSERT_TRUE(WaitUntilShown(sheet));
  auto* page = dynamic_cast<CPropPageLan*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetList(), nullptr);
  ASSERT_EQ(page->GetList()->GetItemCount(), 1);
  EXPECT_EQ(page->GetList()->GetCellText(0, 0), L"10.0.0.0 / 255.0.0.0 : ALL");
  EXPECT_FALSE(page->FindWindow(kIdcLanEdit)->IsEnabled());
  EXPECT_FALSE(page->FindWindow(kIdcLanOtherPort)->IsEnabled());

  std::string dialogShot;
  bool dialogOk = false;
  page->CallAfter([&] {
    CIPAddressDlg* dlg = FindFilterDialog();
    if (!dlg) return;
    // Opened on the new filter's texts.
    auto* address = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(kIdcIpAddress));
    auto* port = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(kIdcIpPort));
    auto* sense = dynamic_cast<wxRadioButton*>(dlg->FindWindow(kIdcIpSense));
    if (!address || !port || !sense || address->GetValue() != "192.168.0.0") return;
    WaitUntilShown(dlg);
    address->SetValue("192.168.1.77");
    port->SetValue("http");
    sense->SetValue(true);
    wxCommandEvent clicked(wxEVT_RADIOBUTTON, kIdcIpSense);
    clicked.SetEventObject(sense);
    sense->ProcessWindowEvent(clicked);
    LetItPaint(dlg);
    dialogShot = SaveWindowScreenshot(dlg, "ip-address-dlg");
    ClickButton(dlg->FindWindow(wxID_OK));
    dialogOk = !dlg->IsModal();
    if (dlg->IsModal()) dlg->EndModal(wxID_ABORT);
  });
  ClickButton(page->FindWindow(kIdcLanNew));
  EXPECT_TRUE(dialogOk);
  EXPECT_FALSE(dialogShot.empty());
  ASSERT_EQ(page->GetList()->GetItemCount(), 2);
  EXPECT_EQ(page->GetList()->GetCellText(1, 0), L"192.168.1.0 / 255.255.255.0 : HTTP");
  EXPECT_TRUE(page->GetList()->GetCheck(1));
  // The new row stays selected: the row buttons follow it.
  EXPECT_TRUE(page->FindWindow(kIdcLanEdit)->IsEnabled());
  EXPECT_TRUE(page->FindWindow(kIdcLanUp)->IsEnabled());

  auto* other = dynamic_cast<wxCheckBox*>(page->FindWindow(kIdcLanSenseOther));
  ASSERT_NE(other, nullptr);
  other->SetValue(true);
  wxCommandEvent checked(wxEVT_CHECKBOX, kIdcLanSenseOther);
  checked.SetEventObject(other);
  other->ProcessWindowEvent(checked);
  EXPECT_TRUE(page->FindWindow(kIdcLanOtherPort)->IsEnabled());
  dynamic_cast<wxTextCtrl*>(page->FindWindow(kIdcLanOtherPort))->SetValue("8080");
  LetItPaint(sheet);
  EXPECT_FALSE(SaveWindowScreenshot(sheet, "lan-page").empty());

  ClickButton(sheet->FindWindow(wxID_OK));
  ASSERT_EQ(context.networkAddresses.GetSize(), 2);
  const CNetworkAddress* added = context.networkAddresses.GetAt(1);
  EXPECT_EQ(added->m_dwAddress, 0xC0A80100u);
  EXPECT_EQ(added->m_dwMask, 0xFFFFFF00u);
  EXPECT_EQ(added->m_nPort, 80);
  EXPECT_EQ(added->m_nFlag, kNetworkSense);
  EXPECT_TRUE(ac.m_bSenseOtherPort);
  EXPECT_EQ(ac.m_nSenseOtherPortNumber, 8080);
  EXPECT_TRUE(ac.m_bSenseHTTP);
  EXPECT_TRUE(RunWxLoopUntil([&] { return alive.get() == nullptr; }));
}

TEST_F(LanSheetTest, WithoutDialupTheDialupPageSaysSoAndKeepsTheStoredEntry) {
  context.rasAvailable = false;
  context.settings.autoConnect.m_strRasEntryName = L"Office";
  context.rasEntries.Add(new CRasEntry(L"Office", TRUE));
  context.rasEntries.SetChanged(FALSE);

  CExPropertySheet* shown = Open(0);
  ASSERT_NE(shown, nullptr);
  wxWeakRef<wxDialog> alive(sheet);
  ASSERT_TRUE(WaitUntilShown(sheet));
  auto* page = dynamic_cast<CPropPageDialup*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  for (int id : {kIdcDialupNew, kIdcDialupDelete, kIdcDialupEdit, kIdcDialupEntryCombo})
    EXPECT_FALSE(page->FindWindow(id)->IsEnabled()) << id;
  EXPECT_FALSE(SaveWindowScreenshot(sheet, "dialup-page-unavailable").empty());

  ClickButton(sheet->FindWindow(wxID_OK));
  EXPECT_EQ(context.settings.autoConnect.m_strRasEntryName, L"Office");
  ASSERT_EQ(context.rasEntries.GetSize(), 1);
  EXPECT_FALSE(context.rasEntries.IsChanged());
  EXPECT_TRUE(RunWxLoopUntil([&] { return alive.get() == nullptr; }));
}

}  // namespace
