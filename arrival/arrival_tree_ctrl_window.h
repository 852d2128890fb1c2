// CArrivalMailTreeCtrl: one of the arrived-mail list's two trees, a virtual
// wxDataViewCtrl over the rows of a CArrivalTreeModel: only the rows in
// view ask for their text and icon, so a list of tens of thousands of
// mails opens and updates without making a row object per mail. GUI
// thread.
#pragma once

#include <wx/dataview.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "app/arrival_tree_model.h"
#include "arrival/arrival_list_rules.h"
#include "controls/icon_variant_image_list_wx.h"
#include "controls/track_tooltip_window.h"

class CMainWnd;

// A row's icon as the trees draw it, at px pixels: base of the trees' icon
// plan (GetTreeIconListPlan) with the marks of bits over it. The mail
// window takes its mail's icon so, at its own size.
constexpr int kMailWindowIconPx = 32;
wxBitmap MailIconBitmap(int base, unsigned bits, int px);

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventButton GdkEventButton;

class CArrivalTreeDataModel : public wxDataViewModel {
 public:
  CArrivalTreeDataModel(CArrivalTreeModel& rows, CMainWnd& wnd) : m_rows(rows), m_wnd(wnd) {}

  // The rows changed wholesale (a rebuild) or in place: deleted are the
  // items gone since the last sync, the rest is read anew.
  void SyncAll();
  void SyncChanges();

  unsigned int GetColumnCount() const override { return 1; }
  wxString GetColumnType(unsigned int) const override { return "wxDataViewIconText"; }
  void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int col) const override;
  bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
  bool GetAttr(const wxDataViewItem& item, unsigned int col, wxDataViewItemAttr& attr) const override;
  wxDataViewItem GetParent(const wxDataViewItem& item) const override;
  bool IsContainer(const wxDataViewItem& item) const override;
  bool HasContainerColumns(const wxDataViewItem&) const override { return true; }
  unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

  static CArrivalTreeItem* ItemOf(const wxDataViewItem& item) { return static_cast<CArrivalTreeItem*>(item.GetID()); }
  static wxDataViewItem Wrap(const CArrivalTreeItem* item) { return wxDataViewItem(const_cast<CArrivalTreeItem*>(item)); }

 private:
  wxBitmap IconFor(int base, unsigned bits) const;
  void Remember();

  CArrivalTreeModel& m_rows;
  CMainWnd& m_wnd;
  // Each shown mail's head item (null in the flat display), as last told
  // to the view.
  std::unordered_map<const CArrivalTreeItem*, const CArrivalTreeItem*> m_parent;
  mutable CIconVariantImageList m_icons;
  mutable bool m_bIcons = false;
  mutable std::map<std::pair<int, unsigned>, wxBitmap> m_iconCache;
};

// The balloon of a row's attachments; it tells when its time ran out.
class CArrivalAttachmentBalloon : public CTrackToolTipCtrl {
 public:
  std::function<void()> onTimedOut;

 protected:
  void OnTipTimer() override {
    CTrackToolTipCtrl::OnTipTimer();
    if (onTimedOut) onTimedOut();
  }
};

class CArrivalMailTreeCtrl : public wxDataViewCtrl {
 public:
  CArrivalMailTreeCtrl(wxWindow* parent, int id, CArrivalTreeModel& rows, CMainWnd& wnd);
  ~CArrivalMailTreeCtrl() override;

  CArrivalTreeModel& Rows() { return m_rows; }
  CArrivalTreeDataModel& Data() { return *m_pData; }
  // The rebuild and the update in place, with the view told.
  void RefreshAll(const CArrivalTreeSwitches& switches);
  int RefreshAddDelMove(const CArrivalTreeSwitches& switches);
  CArrivalTreeItem* GetSelectedTreeItem() const;
  CMailInfo* GetSelectedMail() const;
  void SelectItem(CArrivalTreeItem* item);
  // The newest mail of the last access (or the last account with new
  // mail) made visible, its group opened as the rows say; the selection
  // stays. The row shown, or null.
  CArrivalTreeItem* ShowNewestNewMail(bool expand);
  // The row at a point of the rows' window, and whether the point is on
  // its icon (where a click sets the check mark and the attachments'
  // tip shows); null off the rows.
  CArrivalTreeItem* HitRow(const wxPoint& point, bool& onIcon) const;
  // The attachments' tip for the pointer at a point of the rows' window
  // (the test programs rest the pointer through it), and the tip hidden.
  void UpdateAttachmentTip(const wxPoint& point);
  void HideAttachmentTip();
  const CArrivalAttachmentTip& GetAttachmentTip() const { return m_tip; }
  // A left press of the pointer on a row's icon (with Shift or not);
  // true takes the press (the selection stays), false leaves it to the
  // tree, which selects the row. The toolkit's tree view hears the
  // pointer before the window's own mouse events would.
  std::function<bool(CArrivalTreeItem* row, bool shift)> onIconPress;
  CArrivalAttachmentBalloon& GetAttachmentBalloon() { return m_balloon; }

 private:
  static int OnGtkButtonPress(GtkWidget* widget, GdkEventButton* event, CArrivalMailTreeCtrl* self);
  void ExpandGroups();
  void OnRowsMotion(wxMouseEvent& e);

  CArrivalTreeModel& m_rows;
  CArrivalTreeDataModel* m_pData;  // reference held by the control
  CArrivalAttachmentTip m_tip;
  CArrivalAttachmentBalloon m_balloon;
  wxTimer m_tipTimer;  // the pointer's rest before the tip shows
  wxPoint m_tipPoint;
};
