/*
 * Works out what the spam list draws and the tips it shows: row and cell colours, the pieces a
 * cell is split into, and how alike the entries' hosts are. CSpamSimilarity::Compute compares the
 * list with one chosen entry and writes the levels into the entries themselves. The cell colours
 * and tips then turn levels 1 to 4 into shades and words, so Compute has to run before they can
 * reflect a new choice. Nothing here draws.
 */
#include "spameditor/spam_list_paint.h"

#include <algorithm>

#include "mailmodel/received_host.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_tree.h"

const wchar_t* const kSpamSimilarHostsFormat = L"類似するホスト : %d 件";
const wchar_t* const kSpamSimilarHostIpsFormat = L"類似するホストIP : %d 件";
const wchar_t* const kSpamExpiredTitle = L"期限超過(一定期間ヒットしなかった)";

CRgb BlendColours(CRgb c1, int w1, CRgb c2, int w2, double k) {
  const double sum = w1 + w2;
  // A weighted mean scaled by k, with the fraction cut off: 255 and 100 at weights 1 and 1 and k
  // 1.0 give 127.5 + 50, so 177. The weights must not add up to 0.
  auto mix = [&](int a, int b) { return static_cast<int>(a * w1 * k / sum + b * w2 * k / sum); };
  return CRgb{mix(c1.r, c2.r), mix(c1.g, c2.g), mix(c1.b, c2.b)};
}

CSpamRowColours ChooseSpamRowColours(bool matched, bool selected, CRgb window, CRgb defaultText) {
  CSpamRowColours colours{matched ? kSpamRowMatchedBg : window, defaultText, kSpamSecondaryText};
  if (selected) {
    // A row both matched and selected gets the even mix of the two backgrounds, so that it differs
    // from either state alone.
    colours.background = matched ? BlendColours(kSpamRowMatchedBg, 1, kSpamRowSelectedBg, 1, 1.0) : kSpamRowSelectedBg;
    colours.text = CRgb{0, 0, 0};
  }
  return colours;
}

std::vector<CCellPiece> SplitAddressCell(const CString& displayText) {
  const int space = displayText.Find(L' ');
  if (space < 0) return {CCellPiece{displayText, true}};
  // The space stays with the second piece, so the pieces joined give the whole text again: "abc
  // note" becomes "abc" and " note".
  return {CCellPiece{displayText.Left(space), true}, CCellPiece{displayText.Mid(space), false}};
}

std::vector<CCellPiece> SplitHostCell(const CString& host, int significantPos, int significantLen) {
  if (significantPos < 0 || significantLen <= 0 || significantPos >= host.GetLength()) {
    return {CCellPiece{host, false}};
  }
  // A length past the end is cut to what is left. For "mail.example" with position 5 and length 20
  // it becomes 7, giving "mail." plain and "example" marked, with no empty third piece.
  const int len = std::min(significantLen, host.GetLength() - significantPos);
  std::vector<CCellPiece> pieces;
  if (significantPos > 0) pieces.push_back({host.Left(significantPos), false});
  pieces.push_back({host.Mid(significantPos, len), true});
  if (significantPos + len < host.GetLength()) pieces.push_back({host.Mid(significantPos + len), false});
  return pieces;
}

std::vector<CCellPiece> SplitIpCell(const CSpamMail& entry) {
  const CIPv4Address& ip = entry.m_Host.m_Address;
  const bool publicAbc = ip.IsValid() && !ip.m_bPrivate &&
                         (ip.m_nClass == CIPv4Address::kClassA || ip.m_nClass == CIPv4Address::kClassB ||
                          ip.m_nClass == CIPv4Address::kClassC);
  if (!publicAbc) return {CCellPiece{entry.m_Host.m_strIPv4, false}};
  // The dot between the two parts is put in here and goes with the host piece.
  return {CCellPiece{ip.m_strNetwork, true}, CCellPiece{L"." + ip.m_strHost, false}};
}

CSimilarityCellColours SimilarityCellColours(int similarity, bool colouring, const CSpamRowColours& row) {
  if (colouring && similarity >= 1 && similarity <= 4) {
    static constexpr CRgb kBackgrounds[] = {{255, 213, 226}, {255, 181, 207}, {255, 119, 164}, {255, 47, 115}};
    static constexpr CRgb kSeconds[] = {{127, 127, 127}, {100, 100, 100}, {70, 70, 70}, {200, 200, 200}};
    // The strongest level has the deepest background and takes white text; the others keep the
    // row's text colour. The row's own background is not used for levels 1 to 4, so they show on a
    // selected row too.
    const CRgb first = similarity == 4 ? CRgb{255, 255, 255} : row.text;
    return {kBackgrounds[similarity - 1], first, kSeconds[similarity - 1]};
  }
  return {row.background, row.text, colouring ? kSpamSecondaryText : row.text};
}

CTime SpamCleanUpLimitForPaint(bool cleanOn, CTime limit) { return cleanOn ? limit : CTime(); }

bool IsSpamUpdateTimeExpired(const CSpamMail& entry, CTime limit) {
  // A zero limit means that clean-up is off, and nothing is expired then. Neither is an entry
  // without an update time, nor one dated exactly at the limit.
  return limit.GetTime() != 0 && !entry.IsUpdateTimeEmpty() && entry.m_tUpdate < limit;
}

CString SimilarityText(int similarity) {
  static const wchar_t* const kTexts[] = {L"類似度: 低", L"類似度: 中", L"類似度: 高", L"類似度: 一致"};
  return similarity >= 1 && similarity <= 4 ? CString(kTexts[similarity - 1]) : CString();
}

CCellTip ComputeSpamCellTip(const CSpamMail& entry, int column, const CSpamSimilarity& similarity,
                            CTime cleanLimit) {
  CCellTip tip;
  switch (column) {
    case 1:
      tip.shown = true;
      if (!entry.m_strEditorText2.IsEmpty()) {
        tip.title = entry.m_strAddress;
        tip.text = entry.m_strEditorText2;
      } else {
        tip.text = entry.m_strAddress;
      }
      break;
    case 3:
      if (entry.IsUpdateTimeEmpty()) break;
      tip.shown = true;
      tip.text = entry.GetUpdateTimeText();
      // Only entries marked as removed get the expired title; others past the limit show just
      // their time.
      if (entry.m_bRemovedEntry && IsSpamUpdateTimeExpired(entry, cleanLimit)) tip.title = kSpamExpiredTitle;
      break;
    case 4:
    case 5: {
      tip.shown = true;
      const bool host = column == 4;
      const int level = host ? entry.m_Host.m_nSimilarityLevel : entry.m_Host.m_Address.m_nPrefixLevel;
      const CString& value = host ? entry.m_Host.m_strHost : entry.m_Host.m_strIPv4;
      if (level == 0) {
        tip.text = value;
        break;
      }
      tip.title = value;
      tip.text = SimilarityText(level);
      // Only the entry the others were compared with also tells how many are like it.
      if (similarity.GetReference() == &entry) {
        CString count;
        count.Format(host ? kSpamSimilarHostsFormat : kSpamSimilarHostIpsFormat,
                     host ? similarity.GetHostCount() : similarity.GetIpCount());
        tip.text += L"\r\n" + count;
      }
      break;
    }
    case 6:
      tip.shown = true;
      tip.text = entry.m_strComment;
      break;
    default:
      break;
  }
  return tip;
}

namespace {

void SetLevels(CSpamMail& entry, int host, int ip) {
  // The flag is set only when the level really changes, and flags are only added here, never taken
  // away.
  if (entry.m_Host.m_nSimilarityLevel != host) {
    entry.m_Host.m_nSimilarityLevel = host;
    entry.m_nEditorFlags |= kSpamEditorHostLevelChanged;
  }
  if (entry.m_Host.m_Address.m_nPrefixLevel != ip) {
    entry.m_Host.m_Address.m_nPrefixLevel = ip;
    entry.m_nEditorFlags |= kSpamEditorPrefixLevelChanged;
  }
}

}  // namespace

void CSpamSimilarity::Compute(CSpamMailArray& list, const CMailAddressTreeNode& row,
                              const CMailAddressTreeNode* trash) {
  CSpamMail* chosen = row.m_pEntry;
  // A row without an entry, or one directly under the trash node, leaves the earlier result
  // standing.
  if (!chosen || row.m_pParent == trash) return;
  int hostMax = 0;
  int ipMax = 0;
  int hostCount = 0;
  int ipCount = 0;
  for (CSpamMail* entry : list) {
    if (entry == chosen) continue;
    const int host = entry->m_Host.GetSimilarity(chosen->m_Host);
    const int ip = entry->m_Host.m_Address.GetPrefixLevel(chosen->m_Host.m_Address);
    SetLevels(*entry, host, ip);
    if (host) ++hostCount;
    if (ip) ++ipCount;
    hostMax = std::max(hostMax, host);
    ipMax = std::max(ipMax, ip);
  }
  m_nHostCount = hostCount;
  m_nIpCount = ipCount;
  if (hostMax || ipMax) {
    m_pReference = chosen;
    // The chosen entry takes the highest level found among the others: host levels 2, 0 and 3 give
    // it 3, with a host count of 2.
    SetLevels(*chosen, hostMax, ipMax);
  } else {
    m_pReference = nullptr;
    SetLevels(*chosen, 0, 0);
  }
}

void CSpamSimilarity::Clear(CSpamMailArray& list) {
  m_pReference = nullptr;
  m_nHostCount = 0;
  m_nIpCount = 0;
  // Going through SetLevels flags only the entries that had a level to lose.
  for (CSpamMail* entry : list) SetLevels(*entry, 0, 0);
}
