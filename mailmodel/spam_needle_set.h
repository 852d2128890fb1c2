// CSpamNeedleSet: literal byte runs looked for together in one pass over a
// text, so that a mail's text is read once for every run the entries of a
// spam list need there, not once per run.
//
// Each run is found through one of its first bytes (its anchor, chosen as
// the byte least common in mail text), and the places where an anchor
// stands are found sixteen bytes at a time while the anchors are few; a
// place is then checked by the run's first four bytes. Runs shorter than
// four bytes are looked for one by one.
//
// Caseless: the runs hold no upper-case ASCII letter, and the text's ASCII
// letters are compared in lower case (as the stored form's case fold has
// them), so the text needs no folded copy.
//
// Built once, then read-only: many threads may search with it at once,
// each with a Found of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSpamNeedleSet {
 public:
  explicit CSpamNeedleSet(bool caseless = false) : m_bCaseless(caseless) {}
  // The runs are views of the map's own keys, which a move keeps and a
  // copy would not.
  CSpamNeedleSet(const CSpamNeedleSet&) = delete;
  CSpamNeedleSet& operator=(const CSpamNeedleSet&) = delete;
  CSpamNeedleSet(CSpamNeedleSet&&) = default;
  CSpamNeedleSet& operator=(CSpamNeedleSet&&) = default;

  // The id of the run (a new one when the run is new); the run must not be
  // empty.
  uint32_t Add(std::string_view needle);

  size_t GetSize() const { return m_needles.size(); }
  std::string_view GetNeedle(uint32_t id) const { return m_needles[id]; }
  bool IsCaseless() const { return m_bCaseless; }
  // Some run holds a line feed: it can be found only in a joined text.
  bool HasLineFeed() const { return m_bLineFeed; }

  // Which runs one text (or several pieces of it) held.
  struct Found {
    std::vector<uint8_t> flags;  // per id
    size_t count = 0;
    void Reset(size_t size) {
      flags.assign(size, 0);
      count = 0;
    }
    bool All() const { return count == flags.size(); }
  };

  // Marks in found every run that occurs in text. ends, when not empty,
  // are the offsets (ascending, the last one text's size) where the lines
  // of a text that stand side by side without their line feeds end: a
  // place that runs over a line's end is not one. Returns found.All().
  bool Search(std::string_view text, std::span<const size_t> ends, Found& found) const;

 private:
  void Check(const unsigned char* text, size_t size, size_t at, std::span<const size_t> ends, Found& found) const;
  void SearchShort(std::string_view text, std::span<const size_t> ends, Found& found) const;
  bool Matches(const unsigned char* text, std::string_view needle) const;
  static bool Crosses(std::span<const size_t> ends, size_t at, size_t length);

  bool m_bCaseless;
  bool m_bLineFeed = false;
  std::unordered_map<std::string, uint32_t> m_ids;  // node keys: the views below stay valid
  std::vector<std::string_view> m_needles;
  std::vector<uint32_t> m_short;  // fewer than four bytes
  std::vector<uint8_t> m_shortLetters;  // per short run: it holds an ASCII letter
  // The others by their first four bytes (folded when caseless), behind a
  // bitmap of their first two.
  std::vector<uint64_t> m_heads;
  std::unordered_map<uint32_t, std::vector<uint32_t>> m_byHead;
  // Per byte, the offsets (bits 0 to 7) at which it is some run's anchor;
  // both cases of a letter when caseless.
  uint8_t m_anchorOffsets[256] = {};
  std::vector<uint8_t> m_anchorBytes;
};
