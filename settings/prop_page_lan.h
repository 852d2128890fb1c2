// The rules of the LAN page "LAN" apart from its window: the page's
// working copy of the network filters (rows of a CReorderList beside the
// filter objects, in the same order), the port switches of [AutoConnect],
// which buttons are enabled, and the delete question; the filter dialog's
// are ip_address_dlg.h's. The window (prop_page_lan_window.h) copies the
// user's selection in before a command, shows the rows afterwards, and
// asks here what to do. Pure rules; GUI thread.
#pragma once

#include "access/network_address.h"
#include "app/app_settings.h"
#include "app/help_pages.h"
#include "controls/property_page.h"
#include "controls/reorder_list.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The page's controls (the system's ids).
constexpr int kIdcLanList = 1124;
constexpr int kIdcLanNew = 1121;
constexpr int kIdcLanDelete = 1122;
constexpr int kIdcLanEdit = 1123;
constexpr int kIdcLanCopy = 1204;
constexpr int kIdcLanUp = 1205;
constexpr int kIdcLanDown = 1206;
constexpr int kIdcLanSenseAll = 1131;
constexpr int kIdcLanSenseHttp = 1129;
constexpr int kIdcLanSenseHttps = 1130;
constexpr int kIdcLanSenseOther = 1132;
constexpr int kIdcLanOtherPort = 1203;

inline constexpr const wchar_t* kLanHelpPage = kHelpPageConfigLan;

using CLanQuestion = CPageQuestion;

// The page's texts, in one place.
struct CLanPageTexts {
  const wchar_t* deleteOneCaption;
  const wchar_t* deleteOneText;  // %s: the filter
  const wchar_t* deleteManyCaption;
  const wchar_t* deleteManyText;  // %d: how many
};
const CLanPageTexts& LanPageTexts();

// The tooltip text of a control of the page ("" for none).
CString LanControlTip(int id);

// What the page edits: the [AutoConnect] switches and the main window's
// filter list.
struct CLanPageSlice {
  CAutoConnectSettings& settings;
  CNetworkAddressArray& filters;
};

class CPropPageLanModel : public IPropertyPageModel<CLanPageSlice> {
 public:
  CPropPageLanModel() = default;
  CPropPageLanModel(const CPropPageLanModel&) = delete;
  CPropPageLanModel& operator=(const CPropPageLanModel&) = delete;

  // The page's first activation: copies of the main window's filters, a
  // row each, and the switches.
  void Load(CLanPageSlice& slice) override;
  bool IsLoaded() const override { return m_bInitialised; }

  // The rows the list shows; the window copies the user's selection and
  // focus into them before every command.
  CReorderList& Rows() { return m_rows; }
  const CReorderList& Rows() const { return m_rows; }
  // The working filters, one per row in the same order.
  const CNetworkAddressArray& Filters() const { return m_arrFilters; }

  // Whether a control is enabled now: the row buttons follow the number
  // of selected rows (up and down need a second filter to pass), the
  // other port's number follows its check box.
  bool IsEnabled(int id) const;
  CPageEnables Enables() const override;

  // The row Edit and Enter open: the first selected, -1 for none.
  int GetEditRow() const { return m_rows.GetFirstSelectedItem(); }
  // The filter dialog ended with OK for row: the row shows filter.
  void ApplyEdit(int row, const CNetworkAddress& filter);

  // New: appends the new filter's row, alone selected and focused; the
  // row to open the dialog on.
  int BeginNew();
  // The dialog for the new row ended: without OK the row goes again. The
  // list counts as changed either way.
  void EndNew(int row, bool ok);

  // Copies of the selected filters after the last row, the copies
  // selected in place of their originals.
  void DuplicateSelected();

  // The question before deleting the selected rows; none when none is
  // selected.
  bool GetDeleteQuestion(CLanQuestion* question) const;
  // Deletes the selected rows and their filters, from the bottom up so the
  // indexes of the rows still to go stay right.
  void DeleteSelected();

  // Up (-1) or down (+1); whether anything moved.
  bool MoveSelected(int direction);

  // Writes back; the settings bit when a stored value changed (the
  // switches, the number, or the filter list, which is moved into filters).
  PageChanges Save(CLanPageSlice& slice) override;
  bool IsListChanged() const { return m_bListChanged; }
  // Save replaced the main window's filters.
  bool IsFilterListSaved() const { return m_bListSaved; }

  // The switches and the other port's text as the controls show them.
  BOOL m_bSenseAll = FALSE;
  BOOL m_bSenseHttp = FALSE;
  BOOL m_bSenseHttps = FALSE;
  BOOL m_bSenseOther = FALSE;
  CString m_strOtherPort;

 private:
  int AddRow(const CNetworkAddress& filter);

  CNetworkAddressArray m_arrFilters;
  CReorderList m_rows;
  bool m_bListChanged = false;
  bool m_bListSaved = false;
  bool m_bInitialised = false;
};
