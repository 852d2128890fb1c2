/*
 * Keeps a string in one machine word: zero when empty, the encoded bytes and their counts when
 * short, otherwise a pointer to a block with byte count, unit count and bytes. A block is either
 * malloc'ed and owned by the text, or lies in a cold store and is not freed here. Set or appended
 * text passes through Reset, which picks inline or heap form; archive loading may use cold memory
 * instead. Readers take the bytes from GetUtf8 and decode them unit by unit.
 */
#include "platform/compact_text.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/cold_store.h"
#include "platform/exceptions.h"
#include "platform/stored_units.h"

namespace {

size_t EncodedSize(std::wstring_view text) {
  size_t n = 0;
  for (const wchar_t c : text) n += StoredUnitSize(static_cast<uint32_t>(c));
  return n;
}

void Encode(std::wstring_view text, char* out) {
  for (const wchar_t c : text) out = EncodeStoredUnit(static_cast<uint32_t>(c), out);
}

// Folds ASCII, fullwidth and Latin-1 capitals, all 32 below their small letters: 0xC9 becomes
// 0xE9. 0xD7 is the multiplication sign, so it stays, as does everything outside these ranges.
uint32_t FoldLower(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// As CString compares: unit values, the end counting as a NUL (CompareNoCase
// walks NUL-terminated texts and stops at the first NUL of both).
template <typename Fold>
int CompareUnits(std::string_view bytes, std::wstring_view text, Fold fold, bool stopAtNul) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  size_t i = 0;
  for (;;) {
    const bool moreHere = p < end;
    const bool moreThere = i < text.size();
    if (!moreHere && !moreThere) return 0;
    const uint32_t a = moreHere ? fold(NextStoredUnit(p, end)) : 0;
    const uint32_t b = moreThere ? fold(static_cast<uint32_t>(text[i++])) : 0;
    // In the exact mode a text that ends first is smaller, even if the other continues with a NUL.
    // In the NUL mode the ended side just supplies 0.
    if (!stopAtNul && moreHere != moreThere) return moreHere ? 1 : -1;
    if (a != b) return a < b ? -1 : 1;
    if (stopAtNul && a == 0) return 0;
  }
}

}  // namespace

CCompactText::CCompactText(const CCompactText& other) {
  // These forms can share the word: Release frees only malloc'ed blocks, so two texts pointing at
  // one cold block cause no double free. A heap block must be duplicated.
  if (other.IsInline() || other.IsEmpty() || other.IsInColdStore()) {
    m_word = other.m_word;
    return;
  }
  const std::string_view bytes = other.GetUtf8();
  std::memcpy(Reset(bytes.size(), static_cast<size_t>(other.GetLength())), bytes.data(), bytes.size());
}

CCompactText& CCompactText::operator=(const CCompactText& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves the old text intact.
    CCompactText copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CCompactText& CCompactText::operator=(CCompactText&& other) noexcept {
  if (this != &other) {
    Release();
    m_word = other.m_word;
    // Ownership of a heap block moves with the word; without this reset both texts would free it.
    other.m_word = 0;
  }
  return *this;
}

void CCompactText::Release() noexcept {
  if (!IsInline() && !IsInColdStore()) std::free(reinterpret_cast<void*>(m_word));
  m_word = 0;
}

// Returns room for exactly bytes bytes, which the caller must fill; the counts are already stored.
// The old text is gone afterwards, so the source must not lie in it.
char* CCompactText::Reset(size_t bytes, size_t units) {
  if (bytes > std::numeric_limits<uint32_t>::max() || units > bytes) AfxThrowMemoryException();
  if (bytes <= kInlineBytes) {
    Release();
    if (bytes == 0) return reinterpret_cast<char*>(&m_word) + 1;
    // For 5 bytes and 3 units this stores 10 | 48 beside the inline flag. The counts take the
    // word's low byte, so on a little-endian machine the text starts one byte in.
    m_word = kInline | (bytes << 1) | (units << 4);
    return reinterpret_cast<char*>(&m_word) + 1;
  }
  void* block = std::malloc(kHeader + bytes);
  if (!block) throw std::bad_alloc();
  const uint32_t counts[2] = {static_cast<uint32_t>(bytes), static_cast<uint32_t>(units)};
  std::memcpy(block, counts, sizeof counts);
  // Released only after malloc succeeded, so running out of memory keeps the old text.
  Release();
  m_word = reinterpret_cast<uintptr_t>(block);
  return static_cast<char*>(block) + kHeader;
}

void CCompactText::Assign(std::wstring_view text) {
  const size_t bytes = EncodedSize(text);
  if (bytes == 0) {
    Release();
    return;
  }
  // Assigning a text's own wide form back (a = a.ToString()) is safe: the
  // wide text is a copy.
  Encode(text, Reset(bytes, text.size()));
}

// units must be the number of units that bytes decode to: it is stored as given, and GetLength
// reports it without decoding.
void CCompactText::AssignStoredForm(std::string_view bytes, size_t units) {
  if (bytes.empty()) {
    Release();
    return;
  }
  if (!IsInline() && !IsEmpty() && bytes.data() >= Block() && bytes.data() < Block() + kHeader + GetUtf8().size()) {
    // Bytes of this very text: copy them out before the block goes.
    const std::string copy(bytes);
    AssignStoredForm(copy, units);
    return;
  }
  // An inline source lies in m_word itself, which Reset overwrites, so it is copied out too. The
  // copy lies elsewhere, so the recursion goes one level deep.
  if (!IsEmpty() && IsInline() && bytes.data() >= reinterpret_cast<const char*>(&m_word) &&
      bytes.data() < reinterpret_cast<const char*>(&m_word + 1)) {
    const std::string copy(bytes);
    AssignStoredForm(copy, units);
    return;
  }
  std::memcpy(Reset(bytes.size(), units), bytes.data(), bytes.size());
}

void CCompactText::Append(std::wstring_view text) {
  if (text.empty()) return;
  const std::string_view old = GetUtf8();
  const size_t add = EncodedSize(text);
  // Subtracting from the limit avoids a sum that could wrap around.
  if (add > std::numeric_limits<uint32_t>::max() - old.size()) AfxThrowMemoryException();
  std::string bytes;
  bytes.reserve(old.size() + add);
  bytes.append(old);
  bytes.resize(old.size() + add);
  Encode(text, bytes.data() + old.size());
  // The joined text is built apart because old still points into this object. The result is inline
  // or on the heap, even if the text was in the cold store before.
  AssignStoredForm(bytes, static_cast<size_t>(GetLength()) + text.size());
}

int CCompactText::GetLength() const {
  if (IsEmpty()) return 0;
  if (IsInline()) return static_cast<int>((m_word >> 4) & 0x0F);
  uint32_t units = 0;
  std::memcpy(&units, Block() + sizeof(uint32_t), sizeof units);
  return static_cast<int>(units);
}

// The view points into the block or, for a short text, into this object, so changing, moving or
// destroying the text invalidates it.
std::string_view CCompactText::GetUtf8() const {
  if (IsEmpty()) return {};
  if (IsInline()) return std::string_view(reinterpret_cast<const char*>(&m_word) + 1, (m_word >> 1) & 0x07);
  uint32_t bytes = 0;
  std::memcpy(&bytes, Block(), sizeof bytes);
  return std::string_view(Block() + kHeader, bytes);
}

// Counts only the malloc'ed block with its header; inline and cold texts report 0.
size_t CCompactText::GetHeldBytes() const {
  return (IsEmpty() || IsInline() || IsInColdStore()) ? 0 : kHeader + GetUtf8().size();
}

void CCompactText::AppendTo(std::wstring& out) const {
  const std::string_view bytes = GetUtf8();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  size_t at = out.size();
  // Sized once from the stored unit count, then cut back below should the bytes decode to fewer
  // units. The data pointer is taken after the resize, which may reallocate.
  out.resize(at + static_cast<size_t>(GetLength()));
  wchar_t* w = out.data();
  while (p < end && at < out.size()) w[at++] = static_cast<wchar_t>(NextStoredUnit(p, end));
  out.resize(at);
}

CString CCompactText::ToString() const {
  std::wstring out;
  AppendTo(out);
  return CString(std::move(out));
}

bool CCompactText::Equals(std::wstring_view text) const {
  // The length check settles most mismatches without decoding.
  if (static_cast<size_t>(GetLength()) != text.size()) return false;
  return Compare(text) == 0;
}

int CCompactText::Compare(std::wstring_view text) const {
  return CompareUnits(GetUtf8(), text, [](uint32_t c) { return c; }, false);
}

// Stops at a NUL found in both texts, so content after it is ignored here, while Compare still
// sees it.
int CCompactText::CompareNoCase(std::wstring_view text) const {
  return CompareUnits(GetUtf8(), text, [](uint32_t c) { return FoldLower(c); }, true);
}

std::wstring StoredTextToWide(std::string_view bytes) {
  std::wstring out;
  // A unit takes at least one byte, so the byte count is enough room.
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) out.push_back(static_cast<wchar_t>(NextStoredUnit(p, end)));
  return out;
}

CArchive& operator<<(CArchive& ar, const CCompactText& text) { return ar << text.ToString(); }

CArchive& operator>>(CArchive& ar, CCompactText& text) {
  // The file's UTF-16 straight into the stored form, in a buffer each
  // thread keeps (a loaded file has hundreds of thousands of these).
  thread_local std::string bytes;
  // Clearing keeps the capacity for the next text.
  bytes.clear();
  size_t units = 0;
  // The text may arrive in several runs, each encoded behind the last. The target is untouched
  // until reading is done, so an exception here leaves it as it was.
  ar.ReadStringUnits([&](std::wstring_view run) {
    const size_t at = bytes.size();
    bytes.resize(at + EncodedSize(run));
    Encode(run, bytes.data() + at);
    units += run.size();
  });
  CColdStore* const store = CColdStoreScope::Current();
  // Without a current store, for a text short enough to be inline, or when Allocate yields
  // nothing, the ordinary assignment below takes over.
  void* cold = store && bytes.size() > CCompactText::kInlineBytes && bytes.size() <= UINT32_MAX && units <= bytes.size()
                   ? store->Allocate(CCompactText::kHeader + bytes.size())
                   : nullptr;
  if (cold) {
    // Loaded from a data file: the block goes to the cold store.
    const uint32_t counts[2] = {static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(units)};
    std::memcpy(cold, counts, sizeof counts);
    std::memcpy(static_cast<char*>(cold) + CCompactText::kHeader, bytes.data(), bytes.size());
    text.Release();
    // The tag marks the block as the store's, so Release will not pass it to free.
    text.m_word = reinterpret_cast<uintptr_t>(cold) | CCompactText::kCold;
  } else {
    text.AssignStoredForm(bytes, units);
  }
  // A buffer grown beyond 64 KiB is given back, so one huge text does not tie up memory for the
  // thread's lifetime.
  if (bytes.capacity() > (size_t{64} << 10)) std::string().swap(bytes);
  return ar;
}
