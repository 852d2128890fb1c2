// The one shape of the rules behind a property page and behind a dialog,
// apart from their windows. A page's model loads a working copy from the
// slice of the settings it edits (on the page's first activation), says
// which of its controls are enabled, finds the first value that does not
// do, and writes the copy back on OK, answering which save bits the change
// asks for. A dialog's model does the same on the one value it edits. The
// window only shows the copy, copies the user's input in, and carries out
// what the model returns. wx-free; GUI thread.
#pragma once

#include <optional>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// A value that does not do: the control that takes the focus, and what the
// user is told.
struct CPageProblem {
  int controlId = 0;
  CString message;
  bool operator==(const CPageProblem&) const = default;
};

// A question for the user (OK or Cancel): its caption and text.
struct CPageQuestion {
  CString caption;
  CString text;
};

// One control's enable state, by its id.
struct CPageEnable {
  int controlId = 0;
  bool enabled = false;
  bool operator==(const CPageEnable&) const = default;
};
using CPageEnables = std::vector<CPageEnable>;

// Whether the control id is enabled in enables; fallback for an id the
// rules do not decide.
inline bool IsEnabledIn(const CPageEnables& enables, int controlId, bool fallback = true) {
  for (const CPageEnable& e : enables)
    if (e.controlId == controlId) return e.enabled;
  return fallback;
}

// The save bits a Save asks for: which stored groups changed, in the bits
// the sheet's owner defines (0: nothing stored changed).
using PageChanges = DWORD;

// A page's rules. TSlice: what the page edits (a settings group, or a
// small struct of references to what it edits), owned by the caller and
// outliving the model.
template <class TSlice>
class IPropertyPageModel {
 public:
  using Slice = TSlice;
  virtual ~IPropertyPageModel() = default;

  // The page's first activation: the working copy from the slice.
  virtual void Load(Slice& slice) = 0;
  virtual bool IsLoaded() const = 0;
  // OK (only after Load): the copy is written back; the changes.
  virtual PageChanges Save(Slice& slice) = 0;
  // The page is left or OK is pressed: the first value that does not do;
  // none when all do.
  virtual std::optional<CPageProblem> Validate() const { return std::nullopt; }
  // The enable states the rules decide, now.
  virtual CPageEnables Enables() const = 0;
};

// A dialog's rules on the one value it edits (TValue), the same way: the
// dialog opens on a copy of the value, and OK writes it back when Validate
// found nothing (the dialog stays open on the problem's control).
template <class TValue>
class IDialogModel {
 public:
  using Value = TValue;
  virtual ~IDialogModel() = default;

  virtual std::optional<CPageProblem> Validate() const { return std::nullopt; }
  virtual CPageEnables Enables() const { return {}; }
  // OK after Validate: the copy into value; whether it changed.
  virtual bool Save(Value& value) = 0;
};
