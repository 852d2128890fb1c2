/*
 * Builds the modeless mail HTML settings sheet and its pages, and carries values between the
 * stored settings and the dialog controls. A page passes through three stages: CreatePage loads
 * its form and binds events, Init fills the controls from its model, and Save reads them back and
 * writes the model to the settings. In between, control events call Refresh, which copies the
 * controls into the model and then applies the enable states the model works out. The pages and
 * the sheet share one context, which gives access to settings, browsers and URL lists. Closing
 * runs through the sheet's Destroy, which asks a plan function what to store and reload before the
 * window goes.
 */
#include "htmlview/mail_html_prop_sheet_window.h"

#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <wx/bmpbuttn.h>
#include <wx/bmpcbox.h>
#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/app_log.h"
#include "app/save_scheduler.h"
#include "controls/icon_ids.h"
#include "controls/icon_images_wx.h"
#include "controls/select_file_window.h"
#include "controls/text_edit_dlg.h"
#include "controls/text_edit_dlg_window.h"
#include "controls/window_box_wx.h"
#include "controls/wx_dialog_font.h"
#include "controls/wx_text.h"
#include "controls/wx_window_routines.h"
#include "controls/xrc_form.h"
#include "platform/folders.h"

namespace {

constexpr int kComboIconPx = 16;
constexpr int kHeaderIconPx = 16;
// The program picker starts where programs are.
const wchar_t* const kProgramsFolder = L"/usr/bin";

// Returns an invalid bitmap for an empty path or an unreadable file, so callers must test IsOk and
// bring their own fallback.
wxBitmap ImageOfFile(const CString& path, int px) {
  if (path.IsEmpty()) return wxBitmap();
  const wxString file = ToWx(path);
  if (file.Lower().EndsWith(".svg")) {
    // An SVG is rendered straight at the wanted size, so it stays sharp where a raster image has
    // to be resampled. The extension test works on a lowercased copy, so "A.SVG" comes here too.
    const wxBitmapBundle b = wxBitmapBundle::FromSVGFile(file, wxSize(px, px));
    return b.IsOk() ? b.GetBitmap(wxSize(px, px)) : wxBitmap();
  }
  wxImage image;
  {
    wxLogNull quiet;  // a broken icon file is no reason for a box
    if (!image.LoadFile(file) || !image.IsOk()) return wxBitmap();
  }
  // Both sides are forced to px without keeping proportions: with px 16, a 48x32 image becomes
  // 16x16 and looks squeezed. An image already of that size is left unsampled.
  if (image.GetWidth() != px || image.GetHeight() != px) image.Rescale(px, px, wxIMAGE_QUALITY_HIGH);
  return wxBitmap(image);
}

// Tries the image file first, then the item's own icon id, and for an id of 0 the icon of the
// browse page. Fading comes last so that it applies whichever source supplied the picture.
wxBitmap ComboImage(const CBrowserComboItem& item) {
  wxBitmap bmp = ImageOfFile(item.iconPath, kComboIconPx);
  if (!bmp.IsOk()) bmp = GetIconBitmap(item.iconId ? item.iconId : kMailHtmlPageIcons[kMailHtmlPageBrowse], kComboIconPx);
  if (item.faded && bmp.IsOk()) bmp = wxBitmap(bmp.ConvertToImage().ConvertToDisabled());
  return bmp;
}

// A shell user's quoting of a chosen path, so that the words of the
// browser command stay as they are.
CString QuotedPath(const CString& path) {
  // FindOneOf gives a negative index when none of these characters occurs, and such a path needs
  // no quotes.
  if (path.FindOneOf(L" \t'\"\\") < 0) return path;
  CString q = path;
  // Nothing can be escaped inside single quotes, so an inner quote closes the string, adds an
  // escaped quote and opens it again. The path /opt/it's new/run becomes '/opt/it'\''s new/run'.
  q.Replace(L"'", L"'\\''");
  return L"'" + q + L"'";
}

// Controls the list doesn't name keep their present state, and an id with no window on the page is
// skipped.
void ApplyEnables(wxWindow* page, const CPageEnables& enables) {
  for (const CPageEnable& e : enables) {
    if (wxWindow* w = page->FindWindow(e.controlId)) w->Enable(e.enabled);
  }
}

// SetValue sends no checkbox event, so Init can fill the boxes one after another without setting
// off Refresh while the others are still unset.
void Check(wxWindow* page, int id, BOOL value) {
  if (auto* c = dynamic_cast<wxCheckBox*>(page->FindWindow(id))) c->SetValue(value != FALSE);
}

// An id that has no checkbox reads as FALSE, the same as a cleared box. A box dropped from a form
// therefore has to leave the page's Read as well, or its setting would be read as off.
BOOL Checked(wxWindow* page, int id) {
  auto* c = dynamic_cast<wxCheckBox*>(page->FindWindow(id));
  return c && c->GetValue() ? TRUE : FALSE;
}

// The base of the four pages: the form, the tooltips, the list buttons.
class CMailHtmlPageWindow : public CExPropertyPage {
 public:
  // The page value picks the tab title here and later the tips and list editors. The context is
  // held by reference and must outlive the page.
  CMailHtmlPageWindow(EMailHtmlPage page, IMailHtmlSheetContext& context)
      : CExPropertyPage(MailHtmlPropTexts().tabs[page]), m_page(page), m_context(context) {}
  CString GetHelpPage() override { return kMailHtmlHelpPage; }

 protected:
  // If the form can't be loaded, the page becomes an empty panel and the result is that of
  // creating it. CreatePage may thus go on with none of its controls present, which is why control
  // pointers have to be tested before use.
  bool LoadForm(wxWindow* book, const char* file, const char* name, std::span<const CXrcControlId> ids) {
    if (!CXrcForm::LoadPanel(this, book, file, name, ids)) return wxPanel::Create(book, wxID_ANY);
    ApplyDialogFont(this);
    // Buttons that open a list editor are recognised by asking MailHtmlListEditorFor about each
    // id, so a new list button needs an entry there and in the page's id table but no binding of
    // its own. The id is captured by value because the handler runs long after this loop.
    for (const CXrcControlId& id : ids) {
      if (MailHtmlListEditorFor(m_page, id.id))
        Bind(wxEVT_BUTTON, [this, n = id.id](wxCommandEvent&) { EditList(n); }, id.id);
    }
    return true;
  }
  // The page's model read from the settings as they stand, and written
  // back under their lock; a change marks the page.
  void LoadModel(IPropertyPageModel<CMailHtmlPageSlice>& model) {
    // The slice type is shared with saving and so wants a mutable reference, hence the cast.
    // Loading doesn't go through EditHtmlSettings, so a model's Load has to leave the settings
    // untouched.
    CMailHtmlPageSlice slice{const_cast<CHtmlMailSettings&>(m_context.HtmlSettings()), m_context.Browsers()};
    model.Load(slice);
  }
  void SaveModel(IPropertyPageModel<CMailHtmlPageSlice>& model) {
    PageChanges changes = 0;
    // The callback refers to locals of this method, so EditHtmlSettings has to run it before
    // returning. The page is marked after the edit has finished, and the sheet's Destroy later
    // reads that mark through IsChanged.
    m_context.EditHtmlSettings([&](CHtmlMailSettings& s) {
      CMailHtmlPageSlice slice{s, m_context.Browsers()};
      changes = model.Save(slice);
    });
    if (changes) SetChanged();
  }
  // Needs the controls to exist and the page to belong to a sheet, so it is called from Init.
  // Controls without a tip text are passed over.
  void AddTips(std::span<const CXrcControlId> ids) {
    CExPropertySheet* sheet = GetSheet();
    if (!sheet) return;
    for (const CXrcControlId& id : ids) {
      const CString tip = MailHtmlControlTip(m_page, id.id);
      if (wxWindow* w = FindWindow(id.id); w && !tip.IsEmpty()) sheet->GetExToolTip().AddToolText(w, tip);
    }
  }
  // Takes the text in the field instead of the control's number, so the model receives what was
  // typed and can judge it itself. A missing control gives an empty string.
  static CString SpinText(wxWindow* page, int id) {
    auto* s = dynamic_cast<wxSpinCtrl*>(page->FindWindow(id));
    if (!s) return CString();
    return FromWx(s->GetTextValue());
  }
  static void SetSpin(wxWindow* page, int id, const CString& text) {
    // wcstol stops at the first character that isn't part of a number: "12" gives 12, "12x" also
    // gives 12, and empty text gives 0.
    if (auto* s = dynamic_cast<wxSpinCtrl*>(page->FindWindow(id))) s->SetValue(static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)));
  }
  // A list edit is saved to its file at once, OK or not, and counts as a
  // change of the page.
  void EditList(int id) {
    // The handler is bound just for ids that have an editor; asking again here fetches its details
    // and makes a call with some other id do nothing.
    const std::optional<CMailHtmlListEditor> editor = MailHtmlListEditorFor(m_page, id);
    if (!editor) return;
    CTextEditListForm form;
    form.helpPage = kMailHtmlHelpPage;
    // The dialog edits the list as one text, so these two must be inverses of each other: join
    // makes the text from the lines and split takes it apart again.
    form.join = [](const CStringArray& list) { return JoinListLines(list); };
    form.split = [](const CString& text, CStringArray& list) { list = SplitListLines(text); };
    if (RunTextEditDlg(this, editor->editorKind, TextEditListTitle(editor->editorKind), m_context.UrlListOf(editor->list),
                       m_context.UrlListFile(editor->list), form))
      SetChanged();
  }

  EMailHtmlPage m_page;
  // Not owned; the sheet hands the same object to its pages.
  IMailHtmlSheetContext& m_context;
};

// --- Browse ---------------------------------------------------------------------

constexpr CXrcControlId kBrowseIds[] = {
    {"IDC_HS_BROWSE_COMBO0", kIdcBrowseCombo[0]},       {"IDC_HS_BROWSE_COMBO1", kIdcBrowseCombo[1]},
    {"IDC_HS_BROWSE_TWIN", kIdcBrowseTwinCombo},        {"IDC_HS_BROWSE_PATH0", kIdcBrowsePath[0]},
    {"IDC_HS_BROWSE_PATH1", kIdcBrowsePath[1]},         {"IDC_HS_BROWSE_PATH_LABEL0", kIdcBrowsePathLabel[0]},
    {"IDC_HS_BROWSE_PATH_LABEL1", kIdcBrowsePathLabel[1]}, {"IDC_HS_BROWSE_PICK0", kIdcBrowsePick[0]},
    {"IDC_HS_BROWSE_PICK1", kIdcBrowsePick[1]},         {"IDC_HS_BROWSE_PRIVATE0", kIdcBrowsePrivate[0]},
    {"IDC_HS_BROWSE_PRIVATE1", kIdcBrowsePrivate[1]},   {"IDC_HS_BROWSE_CONFIRM0", kIdcBrowseConfirm[0]},
    {"IDC_HS_BROWSE_CONFIRM1", kIdcBrowseConfirm[1]},   {"IDC_HS_BROWSE_COMBO_LABEL0", kIdcBrowseComboLabel[0]},
    {"IDC_HS_BROWSE_COMBO_LABEL1", kIdcBrowseComboLabel[1]}, {"IDC_HS_BROWSE_SAME", kIdcBrowseSame},
};

// Two browser groups, each with a combo, a program path and two checkboxes. The second group has a
// further combo, the twin, that takes the place of its normal one when the model says so; both
// stand for the single selection m_nSelected[1].
class CMailHtmlPageBrowse : public CMailHtmlPageWindow {
 public:
  explicit CMailHtmlPageBrowse(IMailHtmlSheetContext& c) : CMailHtmlPageWindow(kMailHtmlPageBrowse, c) {}

  bool CreatePage(wxWindow* book) override {
    if (!LoadForm(book, "htmlview/browse.xrc", "IDD_HS_PAGE_BROWSE", kBrowseIds)) return false;
    const char* combos[] = {"IDC_HS_BROWSE_COMBO0", "IDC_HS_BROWSE_COMBO1", "IDC_HS_BROWSE_TWIN"};
    for (int i = 0; i < 3; ++i) m_pCombo[i] = CXrcForm::Find<wxBitmapComboBox>(this, combos[i]);
    for (int g = 0; g < kBrowserSetCount; ++g) {
      if (auto* pick = CXrcForm::Find<wxBitmapButton>(this, g == 0 ? "IDC_HS_BROWSE_PICK0" : "IDC_HS_BROWSE_PICK1")) {
        if (wxBitmap icon = GetIconBitmap(kIconBrowsePick, 16); icon.IsOk()) {
          pick->SetBitmap(icon);
          // The disabled look is made from the same icon, so the button greys along with its group
          // when ApplyEnables turns it off.
          pick->SetBitmapDisabled(wxBitmap(icon.ConvertToImage().ConvertToDisabled()));
        }
        pick->Bind(wxEVT_BUTTON, [this, g](wxCommandEvent&) { PickProgram(g); });
      }
      // This loop covers the groups' own combos; the twin at index 2 gets no handler here.
      if (m_pCombo[g]) m_pCombo[g]->Bind(wxEVT_COMBOBOX, [this, g](wxCommandEvent&) { OnSelect(g); });
    }
    // Checkbox events are command events and travel up from the control to its parents, so binding
    // on the page with the id is enough.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refresh(); }, kIdcBrowseSame);
    CXrcForm::FitToContent(this);
    return true;
  }

  void Init() override {
    // The browsers have to be enumerated before the model loads, because the slice passes them to
    // the model and the combo entries below come from it.
    m_context.Browsers().Enumerate();
    LoadModel(m_model);
    for (int i = 0; i < 3; ++i) {
      if (!m_pCombo[i]) continue;
      // Emptied first so that a repeated Init doesn't add the entries a second time.
      m_pCombo[i]->Clear();
      // Combos 0, 1 and 2 ask for (0, false), (1, false) and (1, true): the last two are both
      // lists for the second group, and the flag tells the model which is meant for the twin.
      for (const CBrowserComboItem& item : m_model.ComboItems(i == 0 ? 0 : 1, i == 2))
        m_pCombo[i]->Append(ToWx(item.text), ComboImage(item));
    }
    for (int g = 0; g < kBrowserSetCount; ++g) {
      // A negative index means nothing is selected, and the combo is then left as Clear made it.
      if (m_pCombo[g] && m_model.m_nSelected[g] >= 0) m_pCombo[g]->SetSelection(m_model.m_nSelected[g]);
      Check(this, kIdcBrowsePrivate[g], m_model.m_bPrivate[g]);
      Check(this, kIdcBrowseConfirm[g], m_model.m_bConfirm[g]);
      if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(kIdcBrowsePath[g]))) t->ChangeValue(ToWx(m_model.m_strPath[g]));
    }
    // The twin gets the second group's index unchanged, as OnSelect also does, so both lists must
    // keep their entries in the same order.
    if (m_pCombo[2] && m_model.m_nSelected[1] >= 0) m_pCombo[2]->SetSelection(m_model.m_nSelected[1]);
    Check(this, kIdcBrowseSame, m_model.m_bSame);
    AddTips(kBrowseIds);
    // Has to come last: Refresh reads the controls back into the model, so a control not yet
    // filled would overwrite the value just loaded.
    Refresh();
  }

  void Save() override {
    // A page whose Init never ran has an unloaded model and blank controls; writing those would
    // replace the stored settings with empty values.
    if (!m_model.IsLoaded()) return;
    Read();
    SaveModel(m_model);
  }

 private:
  void Read() {
    for (int g = 0; g < kBrowserSetCount; ++g) {
      // With nothing chosen this is -1, which Init understands. The second group is read from
      // combo 1 even while the twin covers it, so combo 1 must always hold the true selection.
      if (m_pCombo[g]) m_model.m_nSelected[g] = m_pCombo[g]->GetSelection();
      m_model.m_bPrivate[g] = Checked(this, kIdcBrowsePrivate[g]);
      m_model.m_bConfirm[g] = Checked(this, kIdcBrowseConfirm[g]);
      if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(kIdcBrowsePath[g]))) m_model.m_strPath[g] = FromWx(t->GetValue());
    }
    m_model.m_bSame = Checked(this, kIdcBrowseSame);
  }
  // Hides the window method of the same name and doesn't repaint: it brings model and controls
  // into step. The Read comes first so that the enable states and the twin choice follow what is
  // on screen now.
  void Refresh() {
    if (!m_model.IsLoaded()) return;
    Read();
    ApplyEnables(this, m_model.Enables());
    const bool twin = m_model.IsTwinShown();
    if (m_pCombo[1]) m_pCombo[1]->Show(!twin);
    if (m_pCombo[2]) m_pCombo[2]->Show(twin);
    // Combo 1 and the twin swap visibility, and the sizer gives their space to the shown one only
    // when the layout is done again.
    Layout();
  }
  void OnSelect(int group) {
    // Combo 1 surely exists here, since the handler for group 1 was bound on it. Copying its index
    // keeps the twin right for when it is shown.
    if (group == 1 && m_pCombo[2]) m_pCombo[2]->SetSelection(m_pCombo[1]->GetSelection());
    Refresh();
    // Moves the focus on to the next control in tab order, so that further keys or wheel turns
    // don't change the choice just made.
    if (m_pCombo[group]) m_pCombo[group]->Navigate();
  }
  void PickProgram(int group) {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kIdcBrowsePath[group]));
    if (!edit) return;
    const CMailHtmlPropTexts& t = MailHtmlPropTexts();
    CSelectFileDlg dlg(TRUE, t.pickTitle, kMailHtmlPageIcons[kMailHtmlPageBrowse], kProgramsFolder, CString(), CString(),
                       t.pickFilter, this);
    if (dlg.DoModal() != wxID_OK) return;
    const CString path = dlg.GetSelectedPath();
    // A file this user may not execute is refused with a message, and the path field keeps its
    // former text.
    if (::access(ToNativePath(path).c_str(), X_OK) != 0) {
      CString text;
      text.Format(t.pickNotProgram, path.GetString());
      ShowWindowBox(this, text, L"Quillon", MB_OK | MB_ICONWARNING);
      return;
    }
    // ChangeValue sends no text event, so the model learns of the new path at the next Read, at
    // the latest when the page is saved.
    edit->ChangeValue(ToWx(QuotedPath(path)));
  }

  CMailHtmlPageBrowseModel m_model;
  // Index 0 and 1 are the groups' combos and 2 is the twin. The pointers are borrowed from the
  // form's window tree and stay null for a combo that wasn't found.
  wxBitmapComboBox* m_pCombo[3] = {nullptr, nullptr, nullptr};
};

// --- Image ------------------------------------------------------------------------

constexpr CXrcControlId kImageIds[] = {
    {"IDC_HS_IMAGE_HIDE_ON_OPEN", kIdcImageHideOnOpen}, {"IDC_HS_IMAGE_ONE_PIXEL", kIdcImageOnePixel},
    {"IDC_HS_IMAGE_COND0", kIdcImageCond[0]},           {"IDC_HS_IMAGE_COND1", kIdcImageCond[1]},
    {"IDC_HS_IMAGE_HEX0", kIdcImageHex[0]},             {"IDC_HS_IMAGE_HEX1", kIdcImageHex[1]},
    {"IDC_HS_IMAGE_ALPHA0", kIdcImageAlpha[0]},         {"IDC_HS_IMAGE_ALPHA1", kIdcImageAlpha[1]},
    {"IDC_HS_IMAGE_NUMERIC0", kIdcImageNumeric[0]},     {"IDC_HS_IMAGE_NUMERIC1", kIdcImageNumeric[1]},
    {"IDC_HS_IMAGE_CHAR0", kIdcImageChar[0]},           {"IDC_HS_IMAGE_CHAR1", kIdcImageChar[1]},
    {"IDC_HS_IMAGE_CHARS0", kIdcImageChars[0]},         {"IDC_HS_IMAGE_CHARS1", kIdcImageChars[1]},
    {"IDC_HS_IMAGE_RUN0", kIdcImageRun[0]},             {"IDC_HS_IMAGE_RUN1", kIdcImageRun[1]},
    {"IDC_HS_IMAGE_RUN_LABEL0A", kIdcImageRunLabels[0][0]}, {"IDC_HS_IMAGE_RUN_LABEL0B", kIdcImageRunLabels[0][1]},
    {"IDC_HS_IMAGE_RUN_LABEL1A", kIdcImageRunLabels[1][0]}, {"IDC_HS_IMAGE_RUN_LABEL1B", kIdcImageRunLabels[1][1]},
    {"IDC_HS_IMAGE_URL_LIST", kIdcImageUrlList},        {"IDC_HS_IMAGE_ADDR_LIST", kIdcImageAddrList},
};

// Two general checkboxes and a number of condition sets of the same shape, held in parallel arrays
// where index c means the same set in the model and in the control ids.
class CMailHtmlPageImage : public CMailHtmlPageWindow {
 public:
  explicit CMailHtmlPageImage(IMailHtmlSheetContext& c) : CMailHtmlPageWindow(kMailHtmlPageImage, c) {}

  bool CreatePage(wxWindow* book) override {
    if (!LoadForm(book, "htmlview/image.xrc", "IDD_HS_PAGE_IMAGE", kImageIds)) return false;
    // The condition switches call Refresh because the model's enable states are to follow them.
    // The remaining fields need no handler, since Save reads them all anyway.
    for (int c = 0; c < kImgHideCondSetCount; ++c)
      Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refresh(); }, kIdcImageCond[c]);
    CXrcForm::FitToContent(this);
    return true;
  }

  void Init() override {
    LoadModel(m_model);
    Check(this, kIdcImageHideOnOpen, m_model.m_bHideOnOpen);
    Check(this, kIdcImageOnePixel, m_model.m_bOnePixel);
    for (int c = 0; c < kImgHideCondSetCount; ++c) {
      Check(this, kIdcImageCond[c], m_model.m_bCond[c]);
      Check(this, kIdcImageHex[c], m_model.m_bHex[c]);
      Check(this, kIdcImageAlpha[c], m_model.m_bAlpha[c]);
      Check(this, kIdcImageNumeric[c], m_model.m_bNumeric[c]);
      Check(this, kIdcImageChar[c], m_model.m_bChar[c]);
      if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(kIdcImageChars[c]))) t->ChangeValue(ToWx(m_model.m_strChars[c]));
      // The model keeps this number as text; SetSpin turns it into a number here, and Read takes
      // the text back through SpinText.
      SetSpin(this, kIdcImageRun[c], m_model.m_strRun[c]);
    }
    AddTips(kImageIds);
    Refresh();
  }

  void Save() override {
    if (!m_model.IsLoaded()) return;
    Read();
    SaveModel(m_model);
  }

 private:
  void Read() {
    m_model.m_bHideOnOpen = Checked(this, kIdcImageHideOnOpen);
    m_model.m_bOnePixel = Checked(this, kIdcImageOnePixel);
    for (int c = 0; c < kImgHideCondSetCount; ++c) {
      m_model.m_bCond[c] = Checked(this, kIdcImageCond[c]);
      m_model.m_bHex[c] = Checked(this, kIdcImageHex[c]);
      m_model.m_bAlpha[c] = Checked(this, kIdcImageAlpha[c]);
      m_model.m_bNumeric[c] = Checked(this, kIdcImageNumeric[c]);
      m_model.m_bChar[c] = Checked(this, kIdcImageChar[c]);
      if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(kIdcImageChars[c]))) m_model.m_strChars[c] = FromWx(t->GetValue());
      m_model.m_strRun[c] = SpinText(this, kIdcImageRun[c]);
    }
  }
  void Refresh() {
    if (!m_model.IsLoaded()) return;
    Read();
    ApplyEnables(this, m_model.Enables());
  }

  CMailHtmlPageImageModel m_model;
};

// --- Stealth ----------------------------------------------------------------------

constexpr CXrcControlId kStealthIds[] = {
    {"IDC_HS_STEALTH_FAKE_HEADER", kIdcStealthFakeHeader},   {"IDC_HS_STEALTH_HIDE_HEADER", kIdcStealthHideHeader},
    {"IDC_HS_STEALTH_FAKE", kIdcStealthFake},                {"IDC_HS_STEALTH_FAKE_PART", kIdcStealthFakePart},
    {"IDC_HS_STEALTH_FAKE_PART_LABEL", kIdcStealthFakePartLabel}, {"IDC_HS_STEALTH_EXAMPLE", kIdcStealthExample},
    {"IDC_HS_STEALTH_EXAMPLE_LABEL", kIdcStealthExampleLabel}, {"IDC_HS_STEALTH_TRICK_CHAR", kIdcStealthTrickChar},
    {"IDC_HS_STEALTH_REDIRECT", kIdcStealthRedirect},        {"IDC_HS_STEALTH_FAKE_URL_LIST", kIdcStealthFakeUrlList},
    {"IDC_HS_STEALTH_FAKE_ADDR_LIST", kIdcStealthFakeAddrList}, {"IDC_HS_STEALTH_HIDE", kIdcStealthHide},
    {"IDC_HS_STEALTH_PREVIEW_TEXT", kIdcStealthPreviewText}, {"IDC_HS_STEALTH_SIGNED_CARD", kIdcStealthSignedCard},
    {"IDC_HS_STEALTH_INVISIBLE_CHAR", kIdcStealthInvisibleChar}, {"IDC_HS_STEALTH_FONT_SIZE", kIdcStealthFontSize},
    {"IDC_HS_STEALTH_FONT_LABEL0", kIdcStealthFontSizeLabels[0]}, {"IDC_HS_STEALTH_FONT_LABEL1", kIdcStealthFontSizeLabels[1]},
    {"IDC_HS_STEALTH_HIDE_ADDR_LIST", kIdcStealthHideAddrList},
};

// A group's heading drawn as one tab on the form's panel of that name: its
// icon and title on a tab face, with the line the page would hang from.
void DrawAsOneTab(wxPanel* panel, const CString& title, UINT iconId) {
  if (!panel) return;
  const wxString text = ToWx(title);
  const wxBitmap icon = GetIconBitmap(iconId, kHeaderIconPx);
  const wxSize extent = panel->GetTextExtent(text);
  // Room for icon, text and margins. A text of 60x14 gives 16+60+24 = 100 wide and max(14,16)+10 =
  // 26 high.
  panel->SetMinSize(wxSize(kHeaderIconPx + extent.x + 24, std::max(extent.y, kHeaderIconPx) + 10));
  // Text and icon are captured by value because painting happens after this function has returned.
  // The panel pointer stays good, as the handler is bound to that same panel and goes with it.
  panel->Bind(wxEVT_PAINT, [panel, text, icon](wxPaintEvent&) {
    wxPaintDC dc(panel);
    dc.SetFont(panel->GetFont());
    const wxSize size = panel->GetClientSize();
    const wxSize t = dc.GetTextExtent(text);
    // Four pixels less than the minimum width, so a stretch of the line stays visible even at the
    // smallest size: for a 60 pixel text the tab is 96 wide in a panel of 100.
    const int tabWidth = kHeaderIconPx + t.x + 20;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    // Drawn 4 pixels taller than the panel, with a corner radius of 3, so the bottom edge and
    // lower corners fall outside and the tab looks open below.
    dc.DrawRoundedRectangle(0, 0, tabWidth, size.y + 4, 3);
    dc.DrawLine(tabWidth, size.y - 1, size.x, size.y - 1);
    if (icon.IsOk()) dc.DrawBitmap(icon, 6, (size.y - kHeaderIconPx) / 2, true);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    // The text starts at 6+16+4 = 26, right of the icon; a 60 pixel text ends at 86, leaving 10
    // pixels to the tab's edge.
    dc.DrawText(text, 6 + kHeaderIconPx + 4, (size.y - t.y) / 2);
  });
}

class CMailHtmlPageStealth : public CMailHtmlPageWindow {
 public:
  // linkOnly goes to the model, which therefore knows from the start that it serves the shorter
  // sheet.
  CMailHtmlPageStealth(IMailHtmlSheetContext& c, bool linkOnly)
      : CMailHtmlPageWindow(kMailHtmlPageStealth, c), m_model(linkOnly) {}

  bool CreatePage(wxWindow* book) override {
    if (!LoadForm(book, "htmlview/stealth.xrc", "IDD_HS_PAGE_STEALTH", kStealthIds)) return false;
    const CMailHtmlPropTexts& t = MailHtmlPropTexts();
    DrawAsOneTab(CXrcForm::Find<wxPanel>(this, "IDC_HS_STEALTH_FAKE_HEADER"), t.fakeHeader, kIconStealthFake);
    DrawAsOneTab(CXrcForm::Find<wxPanel>(this, "IDC_HS_STEALTH_HIDE_HEADER"), t.hideHeader, kIconStealthHide);
    if (auto* part = CXrcForm::Find<wxChoice>(this, "IDC_HS_STEALTH_FAKE_PART")) {
      // The choices are added here and not in Init, so they are there before Init selects one and
      // aren't doubled if Init runs again.
      for (const wchar_t* p : t.fakeParts) part->Append(ToWx(p));
      part->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Refresh(); });
    }
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refresh(); }, kIdcStealthFake);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refresh(); }, kIdcStealthHide);
    CXrcForm::FitToContent(this);
    return true;
  }

  void Init() override {
    LoadModel(m_model);
    Check(this, kIdcStealthFake, m_model.m_bFake);
    if (auto* c = dynamic_cast<wxChoice*>(FindWindow(kIdcStealthFakePart))) c->SetSelection(m_model.m_nFakePart);
    Check(this, kIdcStealthTrickChar, m_model.m_bTrickChar);
    Check(this, kIdcStealthRedirect, m_model.m_bRedirect);
    Check(this, kIdcStealthHide, m_model.m_bHide);
    Check(this, kIdcStealthPreviewText, m_model.m_bPreviewText);
    Check(this, kIdcStealthSignedCard, m_model.m_bSignedCard);
    Check(this, kIdcStealthInvisibleChar, m_model.m_bInvisibleChar);
    SetSpin(this, kIdcStealthFontSize, m_model.m_strFontSize);
    AddTips(kStealthIds);
    Refresh();
  }

  void Save() override {
    if (!m_model.IsLoaded()) return;
    Read();
    SaveModel(m_model);
    // The effects describe the save just made, so they are asked for after SaveModel, and the
    // reset runs outside the settings edit.
    if (m_model.LastEffects().resetHtmlWarning) m_context.ResetHtmlWarning();
  }

 private:
  void Read() {
    m_model.m_bFake = Checked(this, kIdcStealthFake);
    // No selection is reported as -1; it is raised to 0, so the model gets the first part instead
    // of a negative index.
    if (auto* c = dynamic_cast<wxChoice*>(FindWindow(kIdcStealthFakePart))) m_model.m_nFakePart = std::max(c->GetSelection(), 0);
    m_model.m_bTrickChar = Checked(this, kIdcStealthTrickChar);
    m_model.m_bRedirect = Checked(this, kIdcStealthRedirect);
    m_model.m_bHide = Checked(this, kIdcStealthHide);
    m_model.m_bPreviewText = Checked(this, kIdcStealthPreviewText);
    m_model.m_bSignedCard = Checked(this, kIdcStealthSignedCard);
    m_model.m_bInvisibleChar = Checked(this, kIdcStealthInvisibleChar);
    m_model.m_strFontSize = SpinText(this, kIdcStealthFontSize);
  }
  void Refresh() {
    if (!m_model.IsLoaded()) return;
    Read();
    ApplyEnables(this, m_model.Enables());
    // The example is built from the values Read has just stored, so it has to follow the Read
    // above to match the controls.
    if (auto* e = dynamic_cast<wxStaticText*>(FindWindow(kIdcStealthExample))) e->SetLabel(ToWx(m_model.ExampleText()));
  }

  CMailHtmlPageStealthModel m_model;
};

// --- Protection --------------------------------------------------------------------

constexpr CXrcControlId kProtectionIds[] = {
    {"IDC_HS_PROTECT_DETECT0", kIdcProtectDetect[0]}, {"IDC_HS_PROTECT_DETECT1", kIdcProtectDetect[1]},
    {"IDC_HS_PROTECT_DETECT2", kIdcProtectDetect[2]}, {"IDC_HS_PROTECT_DETECT3", kIdcProtectDetect[3]},
    {"IDC_HS_PROTECT_DETECT4", kIdcProtectDetect[4]}, {"IDC_HS_PROTECT_BLOCK0", kIdcProtectBlock[0]},
    {"IDC_HS_PROTECT_BLOCK1", kIdcProtectBlock[1]},   {"IDC_HS_PROTECT_BLOCK2", kIdcProtectBlock[2]},
    {"IDC_HS_PROTECT_BLOCK3", kIdcProtectBlock[3]},   {"IDC_HS_PROTECT_BLOCK4", kIdcProtectBlock[4]},
    {"IDC_HS_PROTECT_ADDR_LIST", kIdcProtectAddrList},
};

// Rows of a detect box and a block box, paired by index r in the model and in the two id arrays.
class CMailHtmlPageProtection : public CMailHtmlPageWindow {
 public:
  explicit CMailHtmlPageProtection(IMailHtmlSheetContext& c) : CMailHtmlPageWindow(kMailHtmlPageProtection, c) {}

  bool CreatePage(wxWindow* book) override {
    if (!LoadForm(book, "htmlview/protection.xrc", "IDD_HS_PAGE_PROTECTION", kProtectionIds)) return false;
    // The detect boxes alone trigger Refresh; a block box is simply read at the next Read.
    for (int r = 0; r < kProtectionRowCount; ++r)
      Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Refresh(); }, kIdcProtectDetect[r]);
    CXrcForm::FitToContent(this);
    return true;
  }

  void Init() override {
    LoadModel(m_model);
    for (int r = 0; r < kProtectionRowCount; ++r) {
      Check(this, kIdcProtectDetect[r], m_model.m_bDetect[r]);
      Check(this, kIdcProtectBlock[r], m_model.m_bBlock[r]);
    }
    AddTips(kProtectionIds);
    Refresh();
  }

  void Save() override {
    if (!m_model.IsLoaded()) return;
    Read();
    SaveModel(m_model);
  }

 private:
  void Read() {
    for (int r = 0; r < kProtectionRowCount; ++r) {
      m_model.m_bDetect[r] = Checked(this, kIdcProtectDetect[r]);
      // A box greyed by ApplyEnables keeps its tick and is still read, so switching a row off and
      // on again while the page is open doesn't lose the choice.
      m_model.m_bBlock[r] = Checked(this, kIdcProtectBlock[r]);
    }
  }
  void Refresh() {
    if (!m_model.IsLoaded()) return;
    Read();
    ApplyEnables(this, m_model.Enables());
  }

  CMailHtmlPageProtectionModel m_model;
};

}  // namespace

// The full sheet opens at the stored page forced into range: -1 gives 0, and a number past the end
// gives the last page. The other mode starts at its first page. m_nStoredPage keeps the stored
// number unclamped, for the close plan to compare with.
CMailHtmlPropSheet::CMailHtmlPropSheet(wxWindow* parent, IMailHtmlSheetContext& context, int mode)
    : CExPropertySheet(mode == kMailHtmlSheetAll ? MailHtmlPropTexts().titleAll : MailHtmlPropTexts().titleBrowserOnly,
                       parent,
                       mode == kMailHtmlSheetAll ? std::clamp(context.HtmlSettings().m_nMailHtmlPage, 0, kMailHtmlPageCount - 1)
                                                 : 0),
      m_context(context),
      m_nMode(mode),
      m_nStoredPage(context.HtmlSettings().m_nMailHtmlPage) {
  for (EMailHtmlPage page : MailHtmlSheetPages(mode)) {
    CExPropertyPage* p = nullptr;
    // A new page kind needs a case here; without one p stays null and is passed to AddExPage like
    // that. The tabs stand in the order MailHtmlSheetPages returns.
    switch (page) {
      case kMailHtmlPageBrowse: p = new CMailHtmlPageBrowse(context); break;
      case kMailHtmlPageImage: p = new CMailHtmlPageImage(context); break;
      case kMailHtmlPageStealth: p = new CMailHtmlPageStealth(context, mode != kMailHtmlSheetAll); break;
      case kMailHtmlPageProtection: p = new CMailHtmlPageProtection(context); break;
    }
    AddExPage(p, kMailHtmlPageIcons[page]);
  }
  SetHelpOpener([this](const CString& page) { m_context.OpenHelp(page); });
}

void CMailHtmlPropSheet::OnInitDialog() {
  const CHtmlMailSettings& s = m_context.HtmlSettings();
  // Cleared first, so if the icon can't be loaded the sheet shows no icon of its own.
  SetIcon(wxIcon());
  if (wxBitmap icon = GetIconBitmap(kMailHtmlSheetIcon, 32); icon.IsOk()) {
    wxIcon i;
    i.CopyFromBitmap(icon);
    SetIcon(i);
  }
  // A coordinate of -1 means no position is stored. One of them being -1 is enough to skip the
  // move, so (-1, 200) leaves the window where it was placed on creation.
  if (s.m_nMailHtmlPosX != -1 && s.m_nMailHtmlPosY != -1) {
    Move(s.m_nMailHtmlPosX, s.m_nMailHtmlPosY);
    PlaceWindowOverRect(this, nullptr, 3);
  }
  m_placed = GetPosition();
  // Matched by the call with false in Destroy, so the button shows as pressed for as long as the
  // sheet is open.
  m_context.SetSettingsButtonPressed(true);
}

bool CMailHtmlPropSheet::Destroy() {
  // The bookkeeping below must run once. Should any call in it lead back to Destroy, or Destroy be
  // called again later, just the base class part is done.
  if (m_bClosing) return CExPropertySheet::Destroy();
  m_bClosing = true;
  const CHtmlMailSettings& s = m_context.HtmlSettings();
  const wxPoint pos = GetPosition();
  CMailHtmlSheetCloseInput in;
  in.mode = m_nMode;
  in.storedPage = m_nStoredPage;
  in.currentPage = GetActiveIndex();
  // Compared with the stored position before the edit below changes it; s refers to the live
  // settings, so a later comparison would find no difference.
  in.moved = pos.x != s.m_nMailHtmlPosX || pos.y != s.m_nMailHtmlPosY;
  for (int i = 0; i < GetPageCount(); ++i) in.pageChanged = in.pageChanged || GetPage(i)->IsChanged();
  in.mailWindowOpen = m_context.IsMailWindowOpen();
  const CMailHtmlSheetClose plan = PlanMailHtmlSheetClose(in);
  // When neither value is to be kept, the settings aren't opened for editing at all.
  if (plan.storePosition || plan.storePage) {
    m_context.EditHtmlSettings([&](CHtmlMailSettings& w) {
      if (plan.storePosition) {
        w.m_nMailHtmlPosX = pos.x;
        w.m_nMailHtmlPosY = pos.y;
      }
      if (plan.storePage) w.m_nMailHtmlPage = in.currentPage;
    });
  }
  // The save is reserved after the new values are in the settings, and the mail window is reloaded
  // after that, so both work with the final state.
  if (plan.reserveSave) m_context.ReserveNeedSave(kNeedSaveIni);
  if (plan.reloadMailWindow) m_context.ReloadMailWindow();
  m_context.SetSettingsButtonPressed(false);
  AppLogLine("CMailHtmlPropSheet - closed");
  // The context is told while the sheet object still exists, and it should drop its pointer now,
  // since the base call that follows ends the window.
  m_context.OnSheetClosed();
  return CExPropertySheet::Destroy();
}

CMailHtmlPropSheet* OpenMailHtmlPropSheet(wxWindow* parent, IMailHtmlSheetContext& context, int mode) {
  auto* sheet = new CMailHtmlPropSheet(parent, context, mode);
  if (!sheet->CreateModeless()) {
    // A wxWidgets top-level window is ended with Destroy, not delete. This runs the full closing
    // path too, so the context receives OnSheetClosed before the caller gets the null result.
    sheet->Destroy();
    return nullptr;
  }
  // The caller doesn't own the sheet; it removes itself through Destroy, and the pointer is valid
  // until OnSheetClosed is reported.
  return sheet;
}
