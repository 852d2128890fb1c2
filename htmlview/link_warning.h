// The warning a link written in a mail's text earns: the treatment's
// reasons for a disguised address (look-alike characters, a redirect to
// another web address...), in the element tooltip's words. No toolkit;
// any thread (the tables are built once).
#pragma once

#include <string>

#include "platform/types.h"

// The reasons framed as the tooltip shows them ("（...）"), empty when the
// link looks as it is; flags receives the reason bits.
std::wstring GetLinkWarningReasons(const std::wstring& link, DWORD* flags = nullptr);

// The kinds the tooltip describes such a link with.
constexpr const wchar_t* kLinkWarningKinds = L"#F;#L";
