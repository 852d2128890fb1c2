// The rules of the dial-up page "ダイヤル" apart from its window: the
// entry chosen for automatic connection (the drop-down list), which
// entries count when connections are sensed (the check list, one row per
// entry of the main window's CRasEntryArray), deleting entries from the
// phonebook, and which buttons are enabled. Where the dial-up port is not
// available the page lists nothing and changes nothing stored: the chosen
// entry's name survives a sheet opened on a system without dial-up. The
// window (prop_page_dialup_window.h) copies the user's selection and
// checks in before a command and shows the rows afterwards. Pure rules;
// GUI thread.
#pragma once

#include <vector>

#include "access/dialup_port.h"
#include "access/ras_entry.h"
#include "app/app_settings.h"
#include "app/help_pages.h"
#include "controls/property_page.h"
#include "controls/reorder_list.h"
#include "platform/cstring.h"

// The page's controls (the system's ids).
constexpr int kIdcDialupEntryCombo = 1040;
constexpr int kIdcDialupList = 1027;
constexpr int kIdcDialupNew = 1200;
constexpr int kIdcDialupDelete = 1201;
constexpr int kIdcDialupEdit = 1199;

inline constexpr const wchar_t* kDialupHelpPage = kHelpPageConfigDialup;
// What the page shows in place of its lists where there is no dial-up.
inline constexpr const wchar_t* kDialupUnavailableText =
    L"このシステムではダイヤルアップ接続を利用できません。\r\nダイヤルアップの設定は変更されません。";

using CDialupQuestion = CPageQuestion;

// The page's texts, in one place.
struct CDialupPageTexts {
  const wchar_t* title;
  const wchar_t* deleteOneCaption;
  const wchar_t* deleteOneText;  // %s: the entry
  const wchar_t* deleteManyCaption;
  const wchar_t* deleteManyText;  // %d: how many
  const wchar_t* deleteWarning;   // after either
};
const CDialupPageTexts& DialupPageTexts();

// The tooltip text of a control of the page ("" for none).
CString DialupControlTip(int id);

// What the page edits: the [AutoConnect] entry name and the main window's
// entry list.
struct CDialupPageSlice {
  CAutoConnectSettings& settings;
  CRasEntryArray& entries;
};

class CPropPageDialupModel : public IPropertyPageModel<CDialupPageSlice> {
 public:
  // port: the dial-up service (outlives the model); available: the main
  // window's RAS-available flag.
  CPropPageDialupModel(IDialupPort& port, bool available) : m_port(port), m_bAvailable(available) {}

  // The page's first activation. With dial-up, the entry list is read
  // again from the phonebook and a stored entry name that is no longer
  // there is cleared in settings at once; without, nothing is touched.
  void Load(CDialupPageSlice& slice) override;
  bool IsLoaded() const override { return m_bInitialised; }
  bool IsAvailable() const { return m_bAvailable; }

  // The check list's rows and the drop-down's items and selection (-1
  // none). The window copies the user's selection, checks and choice in
  // before every command.
  CReorderList& Rows() { return m_rows; }
  const CReorderList& Rows() const { return m_rows; }
  const std::vector<CString>& ComboItems() const { return m_arrComboItems; }
  int GetComboSelection() const { return m_nComboSel; }
  // The drop-down's choice changed.
  void SelectComboItem(int index);
  const CString& GetSelectedEntryName() const { return m_strSelectedEntryName; }

  // The buttons follow the number of selected rows; New needs dial-up,
  // and Edit the service's own entry dialog as well.
  bool IsEnabled(int id) const;
  CPageEnables Enables() const override;

  // New: without an entry dialog of the service, the phonebook is read
  // again (entries made elsewhere appear) and the lists filled anew.
  void Refresh();
  // The entry Edit and Enter open: the first selected row's name, "" for
  // none.
  CString GetEditEntryName() const;

  bool GetDeleteQuestion(CDialupQuestion* question) const;
  // Deletes the selected entries here and from the phonebook, from the
  // bottom row up so the indexes of the rows still to go stay right.
  void DeleteSelected();

  // Writes back; the settings bit when the entry name changed. The entry
  // list's changed flag is set when a sensed flag really changed.
  PageChanges Save(CDialupPageSlice& slice) override;

 private:
  void FillList();

  IDialupPort& m_port;
  const bool m_bAvailable;
  CAutoConnectSettings* m_pSettings = nullptr;
  CRasEntryArray* m_pEntries = nullptr;
  CString m_strSelectedEntryName;
  CReorderList m_rows;
  std::vector<CString> m_arrComboItems;
  int m_nComboSel = -1;
  bool m_bInitialised = false;
};
