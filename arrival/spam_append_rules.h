// The rules of the add-to-spam dialog (CSpamAppendDlg) without the dialog:
// per mode its caption and icon (another pair while an entry's property
// dialog is open), which section shows, its notes and labels, which
// buttons show and which is the default, and the check of the address
// before it is taken. wx-free.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

enum class CSpamAppendSection { Address, Urls, String, Pattern };

struct CSpamAppendForm {
  CString caption;
  UINT icon = 0;
  CSpamAppendSection section = CSpamAppendSection::Address;
  CString note1;  // 1409 (address and pattern modes), 1313 (URL and string modes)
  CString note2;  // 1410 / 1314
  CString label;  // 1310: the URL or string label
  bool showAdd = true;    // "追加" (217)
  bool addEnabled = true;
  int defaultButton = 3;  // 217 or 3 ("追加して編集")
};

// The form of a mode (209, 536, 210, 557, 659, 663, 216).
CSpamAppendForm GetSpamAppendForm(int mode, bool propDlgOpen);

// The count line under the URL list: "除外URLにより%d件が除外済み", empty
// for none.
CString ExcludedCountText(int count);
// Whether the "除外済みURLも表示する" box shows.
bool ShowExcludedBox(int count, bool checked);
// The list edited by hand: whether it is the generated text (the boxes
// stay enabled) and how the "cut to the domain" box stands then.
struct CUrlEditState {
  bool generated = false;
  bool cutChecked = false;
};
CUrlEditState UrlEditState(const CString& text, const CString& fullText, const CString& cutText);

// String 439, the answer to an address that alone would catch every mail.
const wchar_t* DangerousWildcardMessage();
