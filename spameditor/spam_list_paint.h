// The decisions of the spam list's cell painting, wx-free: the row and cell
// colours, the pieces of the address, host and IP cells and their colours,
// the red update time, the cell tooltips, and the similar-host marking
// against a reference entry. The list view paints what these give.
// GUI thread only.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/time.h"
#include "platform/types.h"

class CSpamMail;
class CSpamMailArray;
class CMailAddressTreeNode;

struct CRgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const CRgb&) const = default;
};

constexpr CRgb kSpamRowMatchedBg{255, 255, 180};
constexpr CRgb kSpamRowSelectedBg{204, 232, 255};
constexpr CRgb kSpamSecondaryText{127, 127, 127};
constexpr CRgb kSpamSelectedAddressSecondary{80, 80, 80};
constexpr CRgb kSpamExpiredTime{255, 0, 0};

// Per channel trunc(c1 w1 k / (w1 + w2) + c2 w2 k / (w1 + w2)).
CRgb BlendColours(CRgb c1, int w1, CRgb c2, int w2, double k);

struct CSpamRowColours {
  CRgb background;
  CRgb text;
  CRgb secondary;
};
CSpamRowColours ChooseSpamRowColours(bool matched, bool selected, CRgb window, CRgb defaultText);

// A piece of a cell's text and whether it takes the first colour.
struct CCellPiece {
  CString text;
  bool first = true;
};

// The address cell: up to the first space in the text colour, the rest in
// the secondary one.
std::vector<CCellPiece> SplitAddressCell(const CString& displayText);
// The host cell: the significant part first-coloured, before and after it
// second-coloured.
std::vector<CCellPiece> SplitHostCell(const CString& host, int significantPos, int significantLen);
// The IP cell of the entry: the network part of a public class A, B or C
// address first-coloured and "." + host part second; anything else whole
// in the second colour.
std::vector<CCellPiece> SplitIpCell(const CSpamMail& entry);

struct CSimilarityCellColours {
  CRgb background;
  CRgb first;
  CRgb second;
};
CSimilarityCellColours SimilarityCellColours(int similarity, bool colouring, const CSpamRowColours& row);

// Now minus the clean-up period while the clean-up is on, else zero.
CTime SpamCleanUpLimitForPaint(bool cleanOn, CTime limit);
// The update time is drawn red: set and before a non-zero limit.
bool IsSpamUpdateTimeExpired(const CSpamMail& entry, CTime limit);

// The texts of the tooltips.
CString SimilarityText(int similarity);  // "類似度: 低" ... "類似度: 一致"
extern const wchar_t* const kSpamSimilarHostsFormat;    // "類似するホスト : %d 件"
extern const wchar_t* const kSpamSimilarHostIpsFormat;  // "類似するホストIP : %d 件"
extern const wchar_t* const kSpamExpiredTitle;          // "期限超過(一定期間ヒットしなかった)"

class CSpamSimilarity;

struct CCellTip {
  bool shown = false;
  CString title;
  CString text;
};
CCellTip ComputeSpamCellTip(const CSpamMail& entry, int column, const CSpamSimilarity& similarity, CTime cleanLimit);

// The similar-host marking: the reference entry and the counts of similar
// entries, with the similarities kept in the entries of the list.
class CSpamSimilarity {
 public:
  // Marks the list's entries against the row's entry (nothing for an entry
  // in the trash). The entries whose cells must be repainted are those
  // with a repaint bit set.
  void Compute(CSpamMailArray& list, const CMailAddressTreeNode& row, const CMailAddressTreeNode* trash);
  void Clear(CSpamMailArray& list);

  const CSpamMail* GetReference() const { return m_pReference; }
  int GetHostCount() const { return m_nHostCount; }
  int GetIpCount() const { return m_nIpCount; }

 private:
  const CSpamMail* m_pReference = nullptr;
  int m_nHostCount = 0;
  int m_nIpCount = 0;
};
