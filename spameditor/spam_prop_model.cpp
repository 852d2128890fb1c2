/*
 * Holds the dialog's working state as two copies of one entry: the applied copy, which is the
 * baseline, and the edited copy, which the controls change. LoadEntry fills the baseline once per
 * selected entry, then BeginEdit copies it into the edited entry and rebuilds the pattern list
 * over that entry's pattern set. IsChanged compares the copies field by field, and CheckAndApply
 * validates the edited entry before calling the owner. ApplyToEntry then writes the differences
 * into a list entry, so the baseline must stay untouched until that is done. Two free helpers
 * prepare command paths and addresses, and a third divides the window's height.
 */
#include "spameditor/spam_prop_model.h"

#include <algorithm>

#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_source.h"
#include "spameditor/pattern_clipboard.h"

namespace {

// A missing pattern set is compared as an empty one, so an entry whose set was never created does
// not differ from one that has an empty set.
bool PatternsDiffer(const CSpamMail& a, const CSpamMail& b) {
  static const CSpamPatternArray kNone;
  const CSpamPatternArray& pa = a.GetPatterns() ? *a.GetPatterns() : kNone;
  const CSpamPatternArray& pb = b.GetPatterns() ? *b.GetPatterns() : kNone;
  return pa.IsDifferent(pb);
}

}  // namespace

CString QuoteChosenCommandPath(const CString& path) {
  static constexpr std::wstring_view kShellChars = L" \t\r\n'\"\\$`!&|;<>()[]{}*?~#=%^,\u3000";
  // An empty path goes on to the quoting and comes out as '', which the shell still reads as one
  // argument.
  if (path.view().find_first_of(kShellChars) == std::wstring_view::npos && !path.IsEmpty()) return path;
  CString quoted = L"'";
  for (wchar_t c : path.view()) {
    if (c == L'\'') {
      // The shell has no escape inside single quotes, so the quoting is closed, an escaped quote
      // written, and the quoting opened again: it's becomes 'it'\''s'.
      quoted += L"'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += L"'";
  return quoted;
}

CString TrimEntryAddress(const CString& text) {
  CString address = text;
  address.Trim();
  address.Remove(static_cast<wchar_t>(0x3000));
  // Taking out a U+3000 near an end can leave a blank exposed there, hence the second trim.
  address.Trim();
  return address;
}

// --- CSpamMailEx ------------------------------------------------------------------------

CSpamMailEx::CSpamMailEx() {
  SetAddress(kNewEntryAddress);
  m_nType = kSpamTypeBlack;
  m_nParam = 1;
  m_bUsePatterns = FALSE;
  EnsurePatterns();
}

void CSpamMailEx::CopyEx(const CSpamMailEx& src) {
  Copy(src);
  // The dialog's address keeps the case the user typed until it is checked.
  m_strAddress = src.m_strAddress;
  EnsurePatterns();
  m_strHostText = src.m_strHostText;
  m_strHostIpText = src.m_strHostIpText;
  m_strCountText = src.m_strCountText;
  m_strUpdateText = src.m_strUpdateText;
}

void CSpamMailEx::TakeTextsFromFields() {
  m_strHostText = m_Host.m_strRaw;
  m_strHostIpText = m_Host.m_strIPv4;
  m_strCountText = GetCountText();
  m_strUpdateText = GetUpdateTimeText();
}

// --- loading ------------------------------------------------------------------------------

CSpamPropModel::CSpamPropModel(ISpamPropOwner& owner) : m_owner(owner) { ResetList(); }

// The list model is built on the edited entry's pattern set, so this must run again when CopyEx
// has replaced that entry. A new model knows neither mode nor enabled state, so both are handed
// over here. The constructor calls it too, which is why m_pList can be used without a null test.
void CSpamPropModel::ResetList() {
  m_pList = std::make_unique<CPatternListModel>(m_edited.EnsurePatterns(), m_history, m_owner.GetPatternClipboard(),
                                                *this);
  m_pList->SetMultiMode(m_bMulti);
  m_pList->SetListEnabled(!m_bMulti && m_edited.m_bUsePatterns);
}

// One entry is copied whole. For several, the first call seeds the baseline and later calls blank
// whatever differs: texts become empty, type and parameter become -1. Types 0, 1, 0 give -1 after
// the second entry, and the third cannot bring 0 back because -1 differs from it too. An empty
// text can therefore mean either empty everywhere or mixed.
void CSpamPropModel::LoadEntry(const CSpamMail& entry, bool multi) {
  if (!multi) {
    m_applied.Copy(entry);
    m_applied.EnsurePatterns();
    m_applied.TakeTextsFromFields();
  } else if (m_bFirstEntry) {
    m_bMulti = true;
    m_applied.SetAddress(entry.GetAddress());
    m_applied.m_strComment = entry.m_strComment;
    m_applied.m_strHostText = entry.m_Host.m_strRaw;
    m_applied.m_strHostIpText = entry.m_Host.m_strIPv4;
    m_applied.m_strCountText = entry.GetCountText();
    m_applied.m_strUpdateText = entry.GetUpdateTimeText();
    m_applied.m_nType = entry.m_nType;
    m_applied.m_nParam = entry.m_nParam;
    m_applied.m_strActionCommand = entry.m_strActionCommand;
  } else {
    auto keep = [](CString& mine, const CString& theirs) {
      if (mine != theirs) mine.Empty();
    };
    if (m_applied.m_strAddress != entry.GetAddress()) m_applied.m_strAddress.Empty();
    keep(m_applied.m_strComment, entry.m_strComment);
    keep(m_applied.m_strHostText, entry.m_Host.m_strRaw);
    keep(m_applied.m_strHostIpText, entry.m_Host.m_strIPv4);
    keep(m_applied.m_strCountText, entry.GetCountText());
    keep(m_applied.m_strUpdateText, entry.GetUpdateTimeText());
    keep(m_applied.m_strActionCommand, entry.m_strActionCommand);
    if (m_applied.m_nType != entry.m_nType) m_applied.m_nType = -1;
    if (m_applied.m_nParam != entry.m_nParam) m_applied.m_nParam = -1;
  }
  m_bFirstEntry = false;
  m_nSourceId = entry.GetEntryId();
}

void CSpamPropModel::BeginEdit(bool newEntry, int wantedType) {
  m_bNewEntry = newEntry;
  // The wanted type goes into the baseline before the copy, so the preset type does not count as a
  // change. A negative value keeps the loaded type.
  if (newEntry && wantedType >= 0) m_applied.m_nType = wantedType;
  m_edited.CopyEx(m_applied);
  m_history.Clear();
  ResetList();
  if (m_edited.m_strAddress == kNewEntryAddress) m_edited.m_strAddress.Empty();
  // Must come before SetType, which empties the count and update texts for white, and before
  // SetReset, which copies the saved texts back when a toggle is off.
  SaveResetTexts();
  if (m_edited.m_nType != -1) {
    SetType(m_edited.m_nType);
    if (m_edited.m_nType != kSpamTypeWhite) {
      SetReset(CPropReset::kComment, false, CTime());
      SetReset(CPropReset::kCount, false, CTime());
      SetReset(CPropReset::kUpdate, false, CTime());
    }
  }
}

void CSpamPropModel::SaveResetTexts() {
  m_strSavedComment = m_edited.m_strComment;
  m_strSavedCount = m_edited.m_strCountText;
  m_strSavedUpdate = m_edited.m_strUpdateText;
}

CString CSpamPropModel::GetTitle() const {
  if (m_bMulti) return kPropTitleMulti;
  CString title;
  // The title reads the baseline, so a newly typed address shows up in it only after a successful
  // Apply.
  title.Format(kPropTitleFormat, m_applied.m_strAddress.IsEmpty() ? CString(kNewEntryAddress) : m_applied.m_strAddress);
  return title;
}

// --- the controls ---------------------------------------------------------------------------

void CSpamPropModel::SetAddressText(const CString& text) {
  m_edited.m_strAddress = text;
  if (!m_bMulti) m_bAddressDirty = true;
}

void CSpamPropModel::SetUsesPatterns(bool on) {
  m_edited.m_bUsePatterns = on ? TRUE : FALSE;
  m_pList->SetListEnabled(on && !m_bMulti);
  if (on) {
    // One bit for each target, all set: a count of 3 would give binary 111.
    m_nRetest = (1u << kSpamTargetCount) - 1;
    m_bAddressDirty = true;
  } else {
    m_pList->DeselectAll();
  }
}

int CSpamPropModel::AddPatternsFromEntry(const CSpamSourceInfo& source) {
  if (!m_edited.m_bUsePatterns) SetUsesPatterns(true);
  return m_pList->AddPatternsFromEntry(source);
}

void CSpamPropModel::OnDestroy() {
  m_pList->RemoveEmptyRows();
  m_history.Clear();
}

// Stores the type and returns what the window should show; it does not touch the window itself. A
// selection other than the three types is stored as -1, which ApplyToEntry takes as "leave each
// entry's type alone".
CPropTypeView CSpamPropModel::SetType(int selection) {
  CPropTypeView view;
  view.resetsEnabled = selection == kSpamTypeBlack;
  view.iconBarShown = selection == kSpamTypeWhite;
  view.commandShown = selection == kSpamTypeAction;
  switch (selection) {
    case kSpamTypeWhite:
      // Choosing black again does not bring these texts back; they return from the saved copies
      // when a reset is switched off.
      m_edited.m_strCountText.Empty();
      m_edited.m_strUpdateText.Empty();
      m_edited.m_nType = kSpamTypeWhite;
      break;
    case kSpamTypeAction:
      m_edited.m_nType = kSpamTypeAction;
      view.selectCommand = true;
      break;
    case kSpamTypeBlack:
      m_edited.m_nType = kSpamTypeBlack;
      break;
    default:
      m_edited.m_nType = -1;
      break;
  }
  return view;
}

// The toggle is kept as a flag besides the changed text, because ApplyToEntry acts on the flag
// itself. The time is read only when the update reset goes on, so callers switching a toggle off
// may pass an empty CTime.
void CSpamPropModel::SetReset(CPropReset which, bool on, CTime now) {
  switch (which) {
    case CPropReset::kComment:
      m_bResetComment = on;
      m_edited.m_strComment = on ? CString() : m_strSavedComment;
      break;
    case CPropReset::kCount:
      m_bResetCount = on;
      m_edited.m_strCountText = on ? CString() : m_strSavedCount;
      break;
    case CPropReset::kUpdate:
      m_bResetUpdate = on;
      m_edited.m_strUpdateText = on ? now.Format(kSpamListTimeFormat) : m_strSavedUpdate;
      break;
  }
}

bool CSpamPropModel::IsResetOn(CPropReset which) const {
  switch (which) {
    case CPropReset::kComment:
      return m_bResetComment;
    case CPropReset::kCount:
      return m_bResetCount;
    case CPropReset::kUpdate:
      return m_bResetUpdate;
  }
  return false;
}

CString CSpamPropModel::GetResetTip(CPropReset which) const {
  if (IsResetOn(which)) return L"リセットのキャンセル";
  switch (which) {
    case CPropReset::kComment:
      return L"コメントの記録をリセット";
    case CPropReset::kCount:
      return L"回数の記録をリセット";
    case CPropReset::kUpdate:
      return L"更新日時の記録をリセット";
  }
  return CString();
}

// Reading clears the flag, so one request leads to one test run; TakeRetestTargets works the same
// way.
bool CSpamPropModel::TakeAddressDirty() {
  const bool dirty = m_bAddressDirty;
  m_bAddressDirty = false;
  return dirty;
}

void CSpamPropModel::RequestRetest(int target) {
  // The range test also keeps the shift defined. Requests add up until they are taken: targets 0
  // and 2 give 1 | 4 = 5.
  if (target >= 0 && target < kSpamTargetCount) m_nRetest |= 1u << target;
}

void CSpamPropModel::OnHoldsChanged(bool anyHeld) { m_edited.SetOnHold(anyHeld); }

unsigned CSpamPropModel::TakeRetestTargets() {
  const unsigned targets = m_nRetest;
  m_nRetest = 0;
  return targets;
}

// --- change, check, write-back ---------------------------------------------------------------

bool CSpamPropModel::IsChanged() {
  const CSpamMailEx& e = m_edited;
  const CSpamMailEx& a = m_applied;
  // The result is rebuilt from nothing on each call. In multi mode the fields compared only for a
  // single entry therefore stay false, and ApplyToEntry skips them.
  m_changed = CPropChanged();
  m_changed.address = e.m_strAddress != a.m_strAddress && !(e.m_strAddress.IsEmpty() && a.m_strAddress == kNewEntryAddress);
  m_changed.comment = e.m_strComment != a.m_strComment;
  m_changed.type = e.m_nType != a.m_nType;
  m_changed.param = e.m_nParam != a.m_nParam;
  if (!m_bMulti) {
    m_changed.patterns = PatternsDiffer(e, a);
    m_changed.count = e.m_strCountText != a.m_strCountText;
    m_changed.update = e.m_strUpdateText != a.m_strUpdateText;
    m_changed.host = e.m_strHostText != a.m_strHostText;
    // Both flags are BOOL, so they are reduced to true or false first; 1 and 2 would otherwise
    // count as different.
    m_changed.usesPatterns = (e.m_bUsePatterns != FALSE) != (a.m_bUsePatterns != FALSE);
    m_changed.command = e.m_strActionCommand != a.m_strActionCommand;
  }
  const CPropChanged& c = m_changed;
  return c.address || c.comment || c.patterns || c.count || c.update || c.host || c.usesPatterns || c.type || c.param ||
         c.command;
}

// In single mode the edited entry is normalized before it is judged: the address is trimmed and
// stored, and empty pattern rows go. Those changes remain even if a later test refuses the entry.
// Multi mode skips the tests and goes straight to the owner.
int CSpamPropModel::CheckAndApply() {
  if (!m_bMulti) {
    const CString address = TrimEntryAddress(m_edited.m_strAddress);
    if (address.IsEmpty()) {
      m_owner.ShowWarning(kMsgEmptyAddress);
      return 0;
    }
    m_edited.SetAddress(address);
    m_bAddressDirty = true;
    m_pList->RemoveEmptyRows();
    // With no rows left the entry is really an address alone, so pattern use goes off here and the
    // two address tests below apply to it.
    if (m_pList->GetRowCount() == 0) SetUsesPatterns(false);
    if (!m_edited.m_bUsePatterns) {
      // An address alone that takes every mail would have spam removal
      // delete all incoming mail.
      if (IsDangerousWildcardAddress(m_edited.GetAddress())) {
        m_owner.ShowWarning(kMsgDangerousWildcard);
        return 0;
      }
      const CSpamMailArray& list = m_owner.GetSpamList();
      const CSpamMail* source = list.FindByEntryId(m_nSourceId);
      if (list.FindDuplicate(m_edited.GetAddress(), false, source)) {
        m_owner.ShowWarning(kMsgDuplicateAddress);
        return 0;
      }
    }
  }
  // The baseline still describes the entry before this edit, since OnApply overwrites it only
  // after this method returns. The entry leaves the pending node if it was pending then and has no
  // held pattern now.
  const bool wasHeld = m_applied.IsPatternPending();
  m_owner.ApplyPropDlgEntry();
  if (wasHeld && !m_edited.HasHeldPattern()) m_owner.RemoveFromPendingPatternNode(m_nSourceId);
  return 1;
}

void CSpamPropModel::ApplyToEntry(CSpamMail& entry, CTime now) {
  // Compared afresh because CheckAndApply may have altered the address, the rows or the pattern
  // flag since the caller's own IsChanged.
  IsChanged();
  const CPropChanged& c = m_changed;
  if (!m_bMulti) {
    if (c.usesPatterns) entry.m_bUsePatterns = m_edited.m_bUsePatterns;
    if (c.patterns) {
      if (m_edited.GetPatternCount() > 0) {
        entry.EnsurePatterns().CopyFrom(*m_edited.GetPatterns());
        entry.GetPatterns()->CountTargets();
      } else {
        // This comes after the flag was copied above and overrides it, so an entry left without
        // patterns does not claim to use them.
        entry.SetPatterns(nullptr);
        entry.m_bUsePatterns = FALSE;
      }
    }
    entry.SetOnHold(m_edited.IsOnHold());
    if (c.host) entry.m_Host.Parse(m_edited.m_strHostText);
    if (c.update) {
      if (m_edited.m_strUpdateText.IsEmpty()) {
        entry.m_tUpdate = now;
      } else {
        entry.SetUpdateTimeFromText(m_edited.m_strUpdateText);
      }
    }
    if (c.count) entry.SetCountFromText(m_edited.m_strCountText);
    if (c.command) entry.m_strActionCommand = m_edited.m_strActionCommand;
  }
  // A mixed field the user left alone is blank on both sides in multi mode, so it does not count
  // as changed and each entry keeps its own value.
  if (c.address) entry.SetAddress(m_edited.m_strAddress);
  if (c.comment) entry.m_strComment = m_edited.m_strComment;
  const int type = m_edited.m_nType;
  // Type -1 falls through and leaves type, time and count alone. The block must follow the update
  // and count writes: switching black to white empties the update text, which sets the time to now
  // above, and this then clears it.
  if (type == kSpamTypeBlack || type == kSpamTypeWhite || type == kSpamTypeAction) {
    entry.m_nType = type;
    if (type == kSpamTypeBlack) {
      if (entry.IsUpdateTimeEmpty()) entry.m_tUpdate = now;
    } else {
      entry.m_tUpdate = CTime();
      entry.m_nHitCount = 0;
    }
  }
  if (c.param) entry.m_nParam = m_edited.m_nParam;
  // The resets come after the field writes so that they win over any text typed meanwhile.
  if (m_bResetComment) entry.m_strComment.Empty();
  if (m_bResetCount) entry.m_nHitCount = 0;
  // The text is parsed into a throwaway entry just to learn whether it yields a time. The lambda
  // runs for a new entry only.
  const bool newWithoutTime = m_bNewEntry && [&] {
    CSpamMail probe;
    probe.SetUpdateTimeFromText(m_edited.m_strUpdateText);
    return probe.IsUpdateTimeEmpty();
  }();
  // Decided by the entry's type as just written, so in multi mode each entry follows its own type:
  // black gets now, the others an empty time.
  if (m_bResetUpdate || newWithoutTime) entry.m_tUpdate = entry.m_nType == kSpamTypeBlack ? now : CTime();
}

// An unchanged entry closes without any check and without a call to the owner, even when it is
// new.
bool CSpamPropModel::OnOK() { return !IsChanged() || CheckAndApply() != 0; }

bool CSpamPropModel::OnApply() {
  if (!IsChanged()) return false;
  if (CheckAndApply() == 0) return false;
  // Cleared only after CheckAndApply, because ApplyToEntry still needs to know that the entry is
  // new.
  m_bNewEntry = false;
  m_applied.CopyEx(m_edited);
  return true;
}

CPropCloseAnswer CSpamPropModel::QueryClose(bool childEditorOpen) {
  if (childEditorOpen) return CPropCloseAnswer::kAskChild;
  return IsChanged() ? CPropCloseAnswer::kConfirm : CPropCloseAnswer::kClose;
}

// --- data text ------------------------------------------------------------------------------

void CSpamPropModel::MakeScratch(CSpamMail& scratch) const {
  // The resets change only the display texts, so the fields copied here can be out of date; the
  // texts are parsed over them below.
  scratch.Copy(m_edited);
  // The edit shows no address for a new entry; its line needs one.
  const CString address = TrimEntryAddress(m_edited.m_strAddress);
  scratch.SetAddress(address.IsEmpty() ? CString(kNewEntryAddress) : address);
  scratch.SetCountFromText(m_edited.m_strCountText);
  scratch.SetUpdateTimeFromText(m_edited.m_strUpdateText);
  scratch.m_Host.Parse(m_edited.m_strHostText);
}

void CSpamPropModel::TakeEditedText(const CSpamMail& parsed) {
  // Read before CopyFields, which may overwrite the flag. Pattern use ends up on if it was on
  // before, if the text asks for it, or if the text brought in patterns.
  const BOOL used = m_edited.m_bUsePatterns;
  m_edited.CopyFields(parsed);
  if (m_edited.m_strAddress == kNewEntryAddress) m_edited.m_strAddress.Empty();
  static const CSpamPatternArray kNone;
  // The patterns go in through the list model, so its rows and the edited entry's set stay in
  // step.
  m_pList->ReplaceAll(parsed.GetPatterns() ? *parsed.GetPatterns() : kNone);
  m_edited.TakeTextsFromFields();
  m_edited.m_bUsePatterns = (used || parsed.m_bUsePatterns || m_edited.GetPatternCount() > 0) ? TRUE : FALSE;
  SaveResetTexts();
  if (m_edited.m_nType != -1) SetType(m_edited.m_nType);
  SetUsesPatterns(m_edited.m_bUsePatterns != FALSE);
  // SetUsesPatterns marks the address only when it switches on, so it is marked here for the other
  // case too.
  m_bAddressDirty = true;
}

CPropPaneSplit SplitPaneSpace(const CPropPaneSpace& space) {
  CPropPaneSplit split;
  // Rows that are shorter in full than their least height need no more than their full height.
  const int least = space.fixedHeight + space.listLeast + std::min(space.rowsLeast, space.rowsFull);
  // Inside the work area; not below what both least heights need, unless
  // the work area is smaller still.
  split.windowHeight = std::min(space.areaHeight, std::max(space.wantedHeight, least));
  const int room = std::max(0, split.windowHeight - space.fixedHeight);
  // The rows get what the list's least height leaves over. With area 700, wanted 900, fixed 300,
  // rows 400 full and 100 least, and list least 150, the window is 700 and the room 400, giving
  // rows 250 and list 150.
  split.rowsHeight = std::min(space.rowsFull, std::max(space.rowsLeast, room - space.listLeast));
  // A work area too low for both least heights: the list keeps half of
  // the room at least.
  split.rowsHeight = std::max(0, std::min(split.rowsHeight, room - std::min(space.listLeast, room / 2)));
  split.listHeight = room - split.rowsHeight;
  return split;
}
