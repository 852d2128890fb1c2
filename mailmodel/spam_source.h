// From a mail to the data of a new spam-list entry: the web addresses, mail
// addresses and "tel:" numbers of its body or HTML, escaped for the pattern
// syntax; the URL lines the add-to-spam dialog offers (cut to the site,
// widened to the country domain, filtered by the exclusion list); and the
// guard against an entry that would judge every mail spam.
//
// The scanners are hand-written and linear in their input. The mail
// functions read the record through its text views: one thread at a time,
// as the record's own rules say.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/url_util.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class CMailInfo;
class CSpamSourceInfo;

// Whether a text begins with a known top-level domain and goes on after
// it (the domain tables' StartsWithKnownTld).
using CKnownTldTest = std::function<bool(std::wstring_view)>;
// The program's table (core/domain_names.h).
const CKnownTldTest& KnownTldTable();

// "http://" and "https://" addresses of running text, each ending before
// the first blank, line break, quote, '<', '>', '?', U+3000, CJK character,
// private-use or compatibility character or surrogate; escaped.
void ScanTextUrls(std::wstring_view text, CStringArray& out);
// Mail addresses of running text (not inside a URL, with a domain whose
// labels lead to a known top-level domain); escaped.
void ScanMailAddresses(std::wstring_view text, const CKnownTldTest& knownTld, CStringArray& out);
// "tel:" with at least two digits or dashes; escaped.
void ScanTelNumbers(std::wstring_view text, CStringArray& out);

// The URLs (the HTML's links and images for an HTML mail, else those of
// the body before its attachments), then the mail addresses, then the
// "tel:" numbers; each group sorted without schemes and without
// duplicates.
void ExtractUrlsFromMail(CMailInfo& mail, const CKnownTldTest& knownTld, CStringArray& out);

struct CExcludedUrlCount {
  bool hasOther = false;     // some extracted item is not excluded
  bool hasExcluded = false;  // some is
};
CExcludedUrlCount CountExcludedUrls(CMailInfo& mail, const CKnownTldTest& knownTld, const CStringArray& excludeList);

// The country-domain form of a URL line: the host's labels before its
// last one become '%' ("http://a.b.jp/x" -> "http://%.jp/x"), a user part
// kept; a host without a dot stays as it is.
CString WidenToCountryDomain(const CString& item);

// The URL lines of the add-to-spam dialog from the parsed source strings:
// addresses as they are, web addresses cut to their site or whole; empty
// lines and duplicates dropped; with hideExcluded the lines the exclusion
// list matches left out, with country the rest widened; joined with CR LF.
// Returns how many lines the exclusions and the widening took away.
int BuildSpamUrlText(const std::vector<CUrlPart>& parts, bool cut, bool country, bool hideExcluded,
                     const CStringArray& excludeList, CString& out);

// An address that, without patterns, would make an entry match (nearly)
// every mail: only '%' and '*', or a wildcard, '@' and a wildcard at its
// start, or one that matches every probe address of several shapes.
bool IsDangerousWildcardAddress(const CString& address);
// The record would make such an entry: no pattern data and a dangerous
// address.
bool IsCatchAllSource(const CSpamSourceInfo& source);
