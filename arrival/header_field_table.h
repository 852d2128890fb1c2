// The header fields the mail window's header tab explains: each known
// field name with a short Japanese description, and what the tooltip over
// a point of a header line shows (a field name's description, or the
// charset name of a parameter value). The table is built once at start
// (BuildHeaderFieldTable: names upper-cased, an index sorted by name) and
// looked up by binary search; FreeHeaderFieldTable drops the index at
// exit. Lookups before the build build it. GUI thread.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// Rows in the table.
constexpr int kHeaderFieldCount = 77;
// What a name that is not in the table is called.
extern const wchar_t kOtherHeaderField[];  // "その他のフィールド"

void BuildHeaderFieldTable();
void FreeHeaderFieldTable();
bool IsHeaderFieldTableBuilt();

// The description of a field name (any case), or null when it is not in
// the table.
const wchar_t* FindHeaderFieldDescription(std::wstring_view name);

// The tooltip over column `column` of one header line (the whole line,
// however long).
struct CHeaderFieldTip {
  bool show = false;
  CString title;  // the field name, or the parameter's value
  CString text;   // the field's description, or the charset's display name
};
CHeaderFieldTip GetHeaderFieldTip(std::wstring_view line, int column);
