// The entry list view as the property dialog and its test pane reach it,
// recording what they hand back: the accepted entries, the released held
// patterns and the warnings.
#pragma once

#include <vector>

#include "mailmodel/spam_mail_array.h"
#include "platform/cstring.h"
#include "spameditor/pattern_clipboard.h"
#include "spameditor/spam_prop_model.h"

class FakePropOwner : public ISpamPropOwner {
 public:
  CSpamMailArray& GetSpamList() override { return list; }
  CPatternClipboard& GetPatternClipboard() override { return clipboard; }
  void ApplyPropDlgEntry() override { ++applied; }
  void RemoveFromPendingPatternNode(UINT_PTR entryId) override { unheld.push_back(entryId); }
  void ShowWarning(const CString& text) override { warnings.push_back(text); }

  CSpamMailArray list;
  CPatternClipboard clipboard;
  int applied = 0;
  std::vector<UINT_PTR> unheld;
  std::vector<CString> warnings;
};
