// The descriptions of domain labels shown over the spam list's domain
// tree, and the check the add-to-spam dialog makes on a host's labels.
// Fixed tables; stateless; safe on any thread.
#pragma once

#include "platform/cstring.h"

// The Japanese description of a top-level label ("com" -> "商用",
// "jp" -> "日本", "%" and "*" -> "Any"); exact, case-sensitive; "Unknown"
// for a label that is not in the table.
CString GetTldDescription(const CString& label);

// The description of a second-level label under "jp" ("co" -> "企業");
// empty for a label that is not in the table.
CString GetJpSecondLevelDescription(const CString& label);

// True when some top-level label of the table is a proper prefix of the
// text: the text starts with it and goes on by at least one character.
// A text equal to a label alone is false ("jp"), but "com" is true, for
// "co" is a proper prefix of it; the empty text is false. A caller that
// scans an address for a domain treats the end of its text as the end of
// the domain, so "co.jp" and "comx" qualify while a lone "jp" does not.
bool StartsWithKnownTld(const CString& text);
