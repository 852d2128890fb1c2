// Installs for every owner-drawn edit of the program the link opener and
// the disguised-link warning: a click opens through opener; a link whose
// address looks disguised shows its reasons in an element tooltip of the
// edit ("#F;#L"). GUI thread; Uninstall before opener's owner goes.
#pragma once

#include <functional>

#include "platform/cstring.h"

void InstallOwnerDrawEditLinks(std::function<void(const CString& link)> opener);
void UninstallOwnerDrawEditLinks();
