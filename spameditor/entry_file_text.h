// The text of an entry file the spam list window imports: the bytes of
// the file told apart as UTF-16 (with or without its byte-order mark) or
// UTF-8, and cut into lines. A file that is neither is refused with a
// reason, so that an import never reads garbage as entries. wx-free;
// stateless.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

enum class EntryFileEncoding { kRefused, kUtf16Le, kUtf16Be, kUtf8 };

struct CEntryFileText {
  EntryFileEncoding encoding = EntryFileEncoding::kRefused;
  std::vector<CString> lines;  // without CR LF
  CString error;               // why the file was refused
};

// The largest file an import reads (the lists of a long-used program stay
// far below it).
constexpr size_t kMaxEntryFileBytes = 64u * 1024u * 1024u;

// FF FE: UTF-16LE; FE FF: UTF-16BE; EF BB BF: UTF-8. Without a mark, a
// file with NUL bytes is taken as UTF-16LE (every list this program wrote),
// one without as UTF-8. An odd UTF-16 length, an unpaired surrogate, a NUL
// character or an invalid UTF-8 sequence refuses the file.
CEntryFileText DecodeEntryFileText(std::string_view bytes);
