#include "mailbase/mail_lines.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "mailbase/kept_mappings.h"
#include "platform/cold_store.h"
#include "platform/exceptions.h"
#include "platform/stored_units.h"
#include "platform/text_scan.h"

namespace {

// Appends c in the stored form (platform/stored_units.h).
template <typename Sink>
void EncodeUnit(uint32_t c, Sink& out) {
  if (c < 0x80) {
    out.Push(static_cast<char>(c));
    return;
  }
  char form[6];
  const char* const end = EncodeStoredUnit(c, form);
  for (const char* p = form; p < end; ++p) out.Push(*p);
}

// The reverse of EncodeUnit over bytes it wrote (or checked ASCII), into
// [dst, limit); returns the end of what it wrote, and in read the bytes it
// took (all of them unless the room ran out). ASCII runs, most of every
// mail, are widened eight bytes at a time.
wchar_t* DecodeInto(std::string_view bytes, wchar_t* dst, wchar_t* limit, size_t& read) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* p = begin;
  const auto* end = p + bytes.size();
  while (p < end && dst < limit) {
    while (end - p >= 8 && limit - dst >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      for (int k = 0; k < 8; ++k) dst[k] = static_cast<wchar_t>(p[k]);
      p += 8;
      dst += 8;
    }
    if (p == end || dst == limit) break;
    *dst++ = static_cast<wchar_t>(NextStoredUnit(p, end));
  }
  read = static_cast<size_t>(p - begin);
  return dst;
}

// Appends a stored line of units wide units to out. The count is the
// line's own, so the text is written in place without growing out piece
// by piece; should bytes and count ever disagree, the rest still comes
// through (each byte gives at most one unit).
void DecodeInto(std::string_view bytes, size_t units, std::wstring& out) {
  const size_t before = out.size();
  out.resize(before + units);
  size_t read = 0;
  wchar_t* end = DecodeInto(bytes, out.data() + before, out.data() + out.size(), read);
  out.resize(static_cast<size_t>(end - out.data()));
  if (read == bytes.size()) return;
  const std::string_view rest = bytes.substr(read);
  const size_t at = out.size();
  out.resize(at + rest.size());
  end = DecodeInto(rest, out.data() + at, out.data() + out.size(), read);
  out.resize(static_cast<size_t>(end - out.data()));
}

// Continuation bytes (10xxxxxx) in a word of stored bytes, summed lane by
// lane without a population count instruction the target may lack.
inline size_t ContinuationBytes(uint64_t word) {
  const uint64_t high = word & 0x8080808080808080ull;
  if (high == 0) return 0;
  const uint64_t lanes = (high & ~(word << 1)) >> 7;
  return static_cast<size_t>((lanes * 0x0101010101010101ull) >> 56);
}

}  // namespace

// The UTF-16 units of stored bytes: one per byte that begins a sequence
// (only continuation bytes do not). Every stored line's length is asked
// for, and most are ASCII: 32 bytes at a time are passed over when none
// has its high bit set.
size_t CountStoredUnits(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  size_t continuation = 0;
  for (; n >= 32; p += 32, n -= 32) {
    uint64_t words[4];
    std::memcpy(words, p, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0) continue;
    for (const uint64_t word : words) continuation += ContinuationBytes(word);
  }
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    continuation += ContinuationBytes(word);
  }
  if (n > 0) {
    uint64_t word = 0;
    std::memcpy(&word, p, n);
    continuation += ContinuationBytes(word);
  }
  return bytes.size() - continuation;
}

bool IsAsciiText(std::string_view bytes) {
  // 32 and then eight bytes at a time: every line of an attachment passes
  // here.
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint64_t any = 0;
  for (; n >= 32; p += 32, n -= 32) {
    uint64_t words[4];
    std::memcpy(words, p, sizeof words);
    any |= words[0] | words[1] | words[2] | words[3];
  }
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    any |= word;
  }
  for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080ull) == 0;
}

namespace {

// The high bit of every byte of word that is zero (exact as to whether
// there is one, which is all that is asked).
inline uint64_t ZeroBytes(uint64_t word) { return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull; }

// A high bit, NUL or ESC among the bytes of word.
inline bool HasNonPlainByte(uint64_t word) {
  return ((word & 0x8080808080808080ull) | ZeroBytes(word) | ZeroBytes(word ^ 0x1B1B1B1B1B1B1B1Bull)) != 0;
}

}  // namespace

size_t PlainAsciiPrefix(std::string_view bytes) {
  // Eight bytes at a time: every decoded text line passes here.
  const char* const begin = bytes.data();
  const char* p = begin;
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (HasNonPlainByte(word)) break;
  }
  for (const char* const end = begin + bytes.size(); p < end; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (IsNonPlainByte(b)) break;
  }
  return static_cast<size_t>(p - begin);
}

bool IsPlainAsciiText(std::string_view bytes) { return PlainAsciiPrefix(bytes) == bytes.size(); }

// --- the byte block ------------------------------------------------------------

namespace {

size_t PageRounded(size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (bytes > std::numeric_limits<size_t>::max() - page) throw std::bad_alloc();
  return (bytes + page - 1) / page * page;
}

}  // namespace

template <bool kPrefault>
CMailLines::Block<kPrefault>::Block(const Block& other) {
  if (other.m_size == 0) return;
  Resize(other.m_size);
  std::memcpy(m_data, other.m_data, other.m_size);
  m_size = other.m_size;
}

template <bool kPrefault>
CMailLines::Block<kPrefault>& CMailLines::Block<kPrefault>::operator=(const Block& other) {
  if (this == &other) return *this;
  Block copy(other);
  *this = std::move(copy);
  return *this;
}

template <bool kPrefault>
CMailLines::Block<kPrefault>::Block(Block&& other) noexcept
    : m_data(other.m_data),
      m_size(other.m_size),
      m_capacity(other.m_capacity),
      m_prefaulted(other.m_prefaulted) {
  other.m_data = nullptr;
  other.m_size = other.m_capacity = other.m_prefaulted = 0;
}

template <bool kPrefault>
CMailLines::Block<kPrefault>& CMailLines::Block<kPrefault>::operator=(Block&& other) noexcept {
  if (this == &other) return *this;
  Release();
  m_data = other.m_data;
  m_size = other.m_size;
  m_capacity = other.m_capacity;
  m_prefaulted = other.m_prefaulted;
  other.m_data = nullptr;
  other.m_size = other.m_capacity = other.m_prefaulted = 0;
  return *this;
}

template <bool kPrefault>
CMailLines::Block<kPrefault>::~Block() { Release(); }

template <bool kPrefault>
void CMailLines::Block<kPrefault>::Release() noexcept {
  if (Mapped()) {
    GiveKeptMapping(m_data, m_capacity);
  } else {
    std::free(m_data);
  }
  m_data = nullptr;
  m_capacity = 0;
  m_prefaulted = 0;
}

template <bool kPrefault>
void CMailLines::Block<kPrefault>::Resize(size_t capacity) {
  const bool mapped = Mapped();
  if (capacity >= kMappedBlockBytes) {
    size_t length = PageRounded(capacity);
    void* moved = mapped ? mremap(m_data, m_capacity, length, MREMAP_MAYMOVE)
                         : TakeKeptMapping(length, std::numeric_limits<size_t>::max(), &length);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    if (!mapped) {
      if (m_size) std::memcpy(moved, m_data, m_size);
      std::free(m_data);
      m_prefaulted = 0;
    }
    m_data = static_cast<char*>(moved);
    m_capacity = length;
    m_prefaulted = std::min(m_prefaulted, m_capacity);
    AdviseLargePages(m_data, m_capacity);
    return;
  }
  if (mapped) {
    void* small = std::malloc(capacity ? capacity : 1);
    if (!small) throw std::bad_alloc();
    if (m_size) std::memcpy(small, m_data, std::min(m_size, capacity));
    GiveKeptMapping(m_data, m_capacity);
    m_data = static_cast<char*>(small);
    m_capacity = capacity;
    m_prefaulted = 0;
    return;
  }
  void* grown = std::realloc(m_data, capacity ? capacity : 1);
  if (!grown) throw std::bad_alloc();
  m_data = static_cast<char*>(grown);
  m_capacity = capacity;
}

template <bool kPrefault>
void CMailLines::Block<kPrefault>::Grow(size_t more) {
  if (more > std::numeric_limits<size_t>::max() / 2 - m_size) throw std::bad_alloc();
  const size_t need = m_size + more;
  // Mapped pages double: room that is never written costs no memory, while
  // every remapping costs a flush of the address translations on every CPU.
  size_t capacity = m_capacity < 256 ? 256 : m_capacity + (Mapped() ? m_capacity : m_capacity / 2);
  if (capacity < need) capacity = need;
  Resize(capacity);
}

template <bool kPrefault>
void CMailLines::Block<kPrefault>::Prefault(size_t end) {
  // A quarter of a MiB at a time: few calls, and little made ahead that a
  // block may never fill.
  constexpr size_t kStep = size_t{256} << 10;
  const size_t to = std::min(m_capacity, PageRounded(std::max(end, m_prefaulted + kStep)));
  if (to <= m_prefaulted) return;
  // Where the system cannot do it, the pages fault in as they are written.
  (void)madvise(m_data + m_prefaulted, to - m_prefaulted, MADV_POPULATE_WRITE);
  m_prefaulted = to;
}

template <bool kPrefault>
void CMailLines::Block<kPrefault>::AppendSlow(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > m_capacity - m_size) Grow(bytes.size());
  if (kPrefault && Mapped() && m_size + bytes.size() > m_prefaulted) Prefault(m_size + bytes.size());
  std::memcpy(m_data + m_size, bytes.data(), bytes.size());
  m_size += bytes.size();
}

template <bool kPrefault>
char* CMailLines::Block<kPrefault>::RoomSlow(size_t n) {
  if (n > m_capacity - m_size) Grow(n);
  if (kPrefault && Mapped() && m_size + n > m_prefaulted) Prefault(m_size + n);
  return m_data + m_size;
}

template <bool kPrefault>
void CMailLines::Block<kPrefault>::Reserve(size_t capacity) {
  if (capacity > m_capacity) Resize(capacity);
}

template <bool kPrefault>
void CMailLines::Block<kPrefault>::Shrink() {
  if (m_size == m_capacity) return;
  if (m_size == 0) {
    Clear();
    return;
  }
  if (Mapped()) {
    const size_t keep = PageRounded(m_size);
    if (keep == m_capacity) return;
    if (keep >= kMappedBlockBytes) {
      // The pages past the lines go to the kept mappings, where the next
      // large buffer finds them made: unmapping them would cost a flush of
      // the address translations and that buffer fresh pages again.
      GiveKeptMapping(m_data + keep, m_capacity - keep);
      m_capacity = keep;
      m_prefaulted = std::min(m_prefaulted, m_capacity);
      return;
    }
  }
  Resize(m_size);
}

template <bool kPrefault>
void CMailLines::Block<kPrefault>::Clear() {
  Release();
  m_size = m_capacity = 0;
}

template class CMailLines::Block<true>;
template class CMailLines::Block<false>;

void CMailLines::LineTable::erase(size_t i) {
  const size_t n = size();
  if (i >= n) return;
  Line* lines = reinterpret_cast<Line*>(m_block.MutableData());
  std::memmove(lines + i, lines + i + 1, (n - i - 1) * sizeof(Line));
  m_block.Truncate((n - 1) * sizeof(Line));
}

void CMailLines::ThrowOutOfRange() { AfxThrowInvalidArgException(); }

// --- the two forms ---------------------------------------------------------------

namespace {

const std::shared_ptr<const std::string> kNoSource;

}  // namespace

CMailLines::CMailLines(const CMailLines& other) {
  if (other.IsGrowing()) {
    const Growing& g = *other.GrowingRep();
    if (!Pack(g, m_rep)) m_rep = reinterpret_cast<uintptr_t>(new Growing(g)) | kGrowingTag;
    return;
  }
  if (!other.m_rep) return;
  if (other.IsCold()) {
    m_rep = other.m_rep;
    return;
  }
  const Settled* s = other.SettledRep();
  const bool hasSource = other.SettledHasSource();
  auto* copy = static_cast<Settled*>(std::malloc(SettledSize(*s, hasSource)));
  if (!copy) throw std::bad_alloc();
  *copy = *s;
  if (hasSource) new (SettledSource(copy)) std::shared_ptr<const std::string>(*SettledSource(s));
  const size_t rest = s->count * sizeof(Line) + s->bytes;
  if (rest) std::memcpy(const_cast<Line*>(SettledLines(copy, hasSource)), SettledLines(s, hasSource), rest);
  m_rep = reinterpret_cast<uintptr_t>(copy) | (other.m_rep & kSourceTag);
}

CMailLines& CMailLines::operator=(const CMailLines& other) {
  if (this == &other) return *this;
  CMailLines copy(other);
  *this = std::move(copy);
  return *this;
}

CMailLines& CMailLines::operator=(CMailLines&& other) noexcept {
  if (this == &other) return *this;
  Release();
  m_rep = other.m_rep;
  other.m_rep = 0;
  return *this;
}

void CMailLines::Release() noexcept {
  if (IsGrowing()) {
    delete GrowingRep();
  } else if (m_rep && !IsCold()) {
    auto* s = const_cast<Settled*>(SettledRep());
    if (SettledHasSource()) SettledSource(s)->~shared_ptr();
    std::free(s);
  }
  m_rep = 0;
}

bool CMailLines::Pack(const Growing& g, uintptr_t& rep, CColdStore* store) {
  const size_t count = g.lines.size();
  const size_t bytes = g.bytes.Size();
  const bool hasSource = g.source != nullptr;
  if (count == 0 && bytes == 0 && !hasSource) {
    rep = 0;
    return true;
  }
  // Lines of a mapped block's size stay in their blocks: packing them would
  // copy a long mail's lines and hold them in the heap.
  const size_t size = sizeof(Settled) + (hasSource ? kSourceRoom : 0) + count * sizeof(Line) + bytes;
  if (size >= kMappedBlockBytes) return false;
  void* room = store && !hasSource ? store->Allocate(size) : nullptr;
  const uintptr_t cold = room ? kColdTag : 0;
  if (!room) room = std::malloc(size);
  if (!room) throw std::bad_alloc();
  auto* s = static_cast<Settled*>(room);
  s->count = static_cast<uint32_t>(count);
  s->bytes = static_cast<uint32_t>(bytes);
  if (hasSource) new (SettledSource(s)) std::shared_ptr<const std::string>(g.source);
  auto* lines = const_cast<Line*>(SettledLines(s, hasSource));
  if (count) std::memcpy(lines, &g.lines[0], count * sizeof(Line));
  if (bytes) std::memcpy(lines + count, g.bytes.Data(), bytes);
  rep = reinterpret_cast<uintptr_t>(s) | (hasSource ? kSourceTag : 0) | cold;
  return true;
}

void CMailLines::Settle(CColdStore* store) {
  if (!IsGrowing()) return;
  uintptr_t rep = 0;
  if (!Pack(*GrowingRep(), rep, store)) return;
  Release();
  m_rep = rep;
}

CMailLines::Growing& CMailLines::Unsettle() {
  auto g = std::make_unique<Growing>();
  if (m_rep) {
    const Settled* s = SettledRep();
    const Span span = Lines();
    g->bytes.Reserve(s->bytes);
    g->bytes.Append(std::string_view(span.bytes, s->bytes));
    g->lines.reserve(s->count);
    for (size_t i = 0; i < span.count; ++i) g->lines.push_back(span.lines[i]);
    if (SettledHasSource()) g->source = *SettledSource(s);
  }
  Release();
  m_rep = reinterpret_cast<uintptr_t>(g.release()) | kGrowingTag;
  return *GrowingRep();
}

const std::shared_ptr<const std::string>& CMailLines::GetSource() const {
  if (IsGrowing()) return GrowingRep()->source;
  if (SettledHasSource()) return *SettledSource(SettledRep());
  return kNoSource;
}

size_t CMailLines::GetStoredBytes() const {
  if (IsGrowing()) return GrowingRep()->bytes.Size();
  return m_rep ? SettledRep()->bytes : 0;
}

size_t CMailLines::GetHeldBytes() const {
  const std::string* source = Lines().source;
  const size_t kept = source ? source->capacity() : 0;
  if (IsGrowing()) {
    const Growing& g = *GrowingRep();
    return g.bytes.Capacity() + g.lines.capacity() * sizeof(Line) + kept;
  }
  return (m_rep ? SettledSize(*SettledRep(), SettledHasSource()) : 0) + kept;
}

// --- the lines -------------------------------------------------------------------

CString CMailLines::GetAt(INT_PTR i) const {
  std::wstring out;
  const std::string_view bytes = GetUtf8(i);
  DecodeInto(bytes, CountStoredUnits(bytes), out);
  return CString(std::move(out));
}

void CMailLines::AppendTo(INT_PTR i, std::wstring& out) const {
  const std::string_view bytes = GetUtf8(i);
  DecodeInto(bytes, CountStoredUnits(bytes), out);
}

int CMailLines::GetLength(INT_PTR i) const {
  const Span span = Lines();
  const Line& line = span.lines[span.Checked(i)];
  if (line.bytes & kAscii) return static_cast<int>(Size(line));
  return static_cast<int>(CountStoredUnits(span.Bytes(line)));
}

long long CMailLines::GetTotalLength(INT_PTR first, INT_PTR end) const {
  if (first >= end) return 0;
  const Span span = Lines();
  span.Checked(first);
  span.Checked(end - 1);
  const Line* const lines = span.lines;
  // Lines added one after another stand one after another in the block
  // (or in the source): each run of them is counted in one go, not line by
  // line.
  const auto run = [&span](bool inSource, size_t start, size_t end) {
    const std::string_view bytes = inSource ? std::string_view(span.source->data() + start, end - start)
                                            : std::string_view(span.bytes ? span.bytes + start : "", end - start);
    return static_cast<long long>(CountStoredUnits(bytes));
  };
  long long n = 0;
  // The first run starts at the first line whose units are counted.
  size_t headAt = static_cast<size_t>(first);
  while (headAt + 1 < static_cast<size_t>(end) && (lines[headAt].bytes & kAscii)) ++headAt;
  const Line& head = lines[headAt];
  bool runInSource = (head.bytes & kInSource) != 0;
  size_t runStart = head.offset;
  size_t runEnd = runStart;
  // Lines of the source stand one line end apart ("\n", "\r\n", or a
  // stuffed dot before them): the run goes on over such a gap, whose units
  // (one a byte, all ASCII) are taken off again.
  long long gaps = 0;
  const auto asciiGap = [&span](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      if (static_cast<unsigned char>((*span.source)[k]) >= 0x80) return false;
    }
    return true;
  };
  // A line known to be ASCII is its byte count; the runs pass over it (a
  // gap that holds it is taken off as a whole).
  long long ascii = 0;
  for (size_t i = static_cast<size_t>(first); i < static_cast<size_t>(end); ++i) {
    const Line& line = lines[i];
    if (line.bytes & kAscii) {
      ascii += static_cast<long long>(Size(line));
      continue;
    }
    const bool inSource = (line.bytes & kInSource) != 0;
    if (inSource && runInSource && line.offset > runEnd && line.offset - runEnd <= 3 &&
        asciiGap(runEnd, line.offset)) {
      gaps += static_cast<long long>(line.offset - runEnd);
    } else if (line.offset != runEnd || inSource != runInSource) {
      n += run(runInSource, runStart, runEnd);
      runStart = line.offset;
      runInSource = inSource;
    }
    runEnd = static_cast<size_t>(line.offset) + Size(line);
  }
  return n + run(runInSource, runStart, runEnd) - gaps + ascii;
}

bool CMailLines::StartsWith(INT_PTR i, std::string_view prefix) const {
  const std::string_view bytes = GetUtf8(i);
  return bytes.substr(0, prefix.size()) == prefix;
}

CMailLines::Line CMailLines::Encode(Growing& g, std::wstring_view line) {
  if (line.size() > std::numeric_limits<uint32_t>::max() / 6) AfxThrowMemoryException();
  const Line start = NextLine(g, 0);
  // Units below U+10000 take at most three bytes each: the line is written
  // in one go into room made for that, and only a rarer larger value sends
  // the rest through the unit-by-unit form.
  size_t i = 0;
  char* const room = g.bytes.Room(line.size() * 3);
  char* w = room;
  for (; i < line.size(); ++i) {
    const auto c = static_cast<uint32_t>(line[i]);
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *w++ = static_cast<char>(0xC0 | (c >> 6));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *w++ = static_cast<char>(0xE0 | (c >> 12));
      *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      break;
    }
  }
  g.bytes.Commit(static_cast<size_t>(w - room));
  for (; i < line.size(); ++i) EncodeUnit(static_cast<uint32_t>(line[i]), g.bytes);
  const size_t bytes = g.bytes.Size() - start.offset;
  if (bytes >= kAscii || bytes > std::numeric_limits<uint32_t>::max() - start.offset) AfxThrowMemoryException();
  // Every unit past U+007F takes two bytes or more.
  return Line{start.offset, static_cast<uint32_t>(bytes) | (bytes == line.size() ? kAscii : 0)};
}

CMailLines::Line CMailLines::NextLine(const Growing& g, size_t bytes) {
  const size_t offset = g.bytes.Size();
  if (offset > std::numeric_limits<uint32_t>::max() || bytes >= kAscii ||
      bytes > std::numeric_limits<uint32_t>::max() - offset) {
    AfxThrowMemoryException();
  }
  return Line{static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes)};
}

INT_PTR CMailLines::Add(std::wstring_view line) {
  Growing& g = Grow();
  const size_t before = g.bytes.Size();
  try {
    g.lines.push_back(Encode(g, line));
  } catch (...) {
    g.bytes.Truncate(before);
    throw;
  }
  return GetUpperBound();
}

INT_PTR CMailLines::AddAscii(std::string_view line) {
  if (!IsAsciiText(line)) {
    const CString wide{CStringA(std::string(line))};
    return Add(wide.view());
  }
  return AddCheckedAscii(line);
}

// ASCII is its own stored form, one unit a byte.
INT_PTR CMailLines::AddCheckedAscii(std::string_view line) {
  const INT_PTR i = AddStoredForm(line);
  GrowingRep()->lines[static_cast<size_t>(i)].bytes |= kAscii;
  return i;
}

INT_PTR CMailLines::AddStoredForm(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) AfxThrowMemoryException();
  Growing& g = Grow();
  const size_t before = g.bytes.Size();
  try {
    const Line stored = NextLine(g, bytes.size());
    g.bytes.Append(bytes);
    g.lines.push_back(stored);
  } catch (...) {
    g.bytes.Truncate(before);
    throw;
  }
  return GetUpperBound();
}

INT_PTR CMailLines::AddFrom(const CMailLines& src, INT_PTR i) {
  if (&src == this) {
    // The line's bytes would move under the copy as the block grows.
    const std::string line(GetUtf8(i));
    const bool ascii = (Lines().lines[static_cast<size_t>(i)].bytes & kAscii) != 0;
    return ascii ? AddCheckedAscii(line) : AddStoredForm(line);
  }
  const Span from = src.Lines();
  const Line line = from.lines[from.Checked(i)];
  Growing& g = Grow();
  if ((line.bytes & kInSource) && g.source && g.source.get() == from.source) {
    g.lines.push_back(line);
    return GetUpperBound();
  }
  const std::string_view bytes = from.Bytes(line);
  const size_t before = g.bytes.Size();
  try {
    Line stored = NextLine(g, bytes.size());
    stored.bytes |= line.bytes & kAscii;
    g.bytes.Append(bytes);
    g.lines.push_back(stored);
  } catch (...) {
    g.bytes.Truncate(before);
    throw;
  }
  return GetUpperBound();
}

void CMailLines::SetAt(INT_PTR i, std::wstring_view line) {
  const size_t at = Lines().Checked(i);
  Growing& g = Grow();
  const size_t before = g.bytes.Size();
  try {
    g.lines[at] = Encode(g, line);
  } catch (...) {
    g.bytes.Truncate(before);
    throw;
  }
}

void CMailLines::RemoveAt(INT_PTR i) {
  const size_t at = Lines().Checked(i);
  Growing& g = Grow();
  const Line line = g.lines[at];
  g.lines.erase(at);
  if (!(line.bytes & kInSource) && line.offset + Size(line) == g.bytes.Size()) g.bytes.Truncate(line.offset);
}

void CMailLines::RemoveAll() { Release(); }

void CMailLines::AttachSource(std::shared_ptr<const std::string> source) {
  if (source.get() == Lines().source) return;
  Growing& g = Grow();
  // The lines kept in an old source move into the block.
  CopySourceLines(g, SourceBytesKept(g));
  g.source = std::move(source);
}

INT_PTR CMailLines::AddSourceLineSlow(size_t offset, size_t bytes, bool ascii) {
  const std::string* const source = GrowingRep()->source.get();
  if (!source || offset > source->size() || bytes > source->size() - offset) AfxThrowInvalidArgException();
  const std::string_view line = std::string_view(*source).substr(offset, bytes);
  return ascii ? AddCheckedAscii(line) : AddStoredForm(line);
}

size_t CMailLines::SourceBytesKept(const Growing& g) {
  if (!g.source) return 0;
  size_t kept = 0;
  for (size_t i = 0; i < g.lines.size(); ++i) {
    if (g.lines[i].bytes & kInSource) kept += Size(g.lines[i]);
  }
  return kept;
}

void CMailLines::CopySourceLines(Growing& g, size_t kept) {
  if (!g.source) return;
  if (kept != 0) {
    g.bytes.Reserve(g.bytes.Size() + kept);
    const Span span{nullptr, 0, nullptr, g.source.get()};
    for (size_t i = 0; i < g.lines.size(); ++i) {
      Line& line = g.lines[i];
      if (!(line.bytes & kInSource)) continue;
      const std::string_view bytes = span.Bytes(line);
      Line stored = NextLine(g, bytes.size());
      stored.bytes |= line.bytes & kAscii;
      g.bytes.Append(bytes);
      line = stored;
    }
  }
  g.source.reset();
}

void CMailLines::SettleSource() {
  if (!Lines().source) return;
  const bool settled = !IsGrowing();
  Growing& g = Grow();
  const size_t kept = SourceBytesKept(g);
  if (kept * 2 < g.source->size() || kept == 0) CopySourceLines(g, kept);
  if (settled) Settle();
}

void CMailLines::Reserve(size_t lines, size_t bytes) {
  Growing& g = Grow();
  g.lines.reserve(lines);
  g.bytes.Reserve(bytes);
}

void CMailLines::FreeExtra() {
  if (!IsGrowing()) return;
  Settle();
  if (!IsGrowing()) return;
  Growing& g = *GrowingRep();
  g.bytes.Shrink();
  // The line table moves to shrink; a slack of up to a quarter stays.
  if (g.lines.capacity() - g.lines.size() > g.lines.size() / 4) g.lines.shrink_to_fit();
}

void CMailLines::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(Count());
    for (INT_PTR i = 0; i < GetSize(); ++i) ar << GetAt(i);
    return;
  }
  // A line takes one byte of the stream at least (an empty narrow string).
  const DWORD_PTR count = ar.ReadElementCount(1);
  RemoveAll();
  if (count == 0) return;
  Growing& g = Grow();
  // No room is made for the count up front: a damaged count allocates
  // nothing before the lines are really there.
  // Each line goes from the file's UTF-16 straight into the block.
  for (DWORD_PTR k = 0; k < count; ++k) {
    const size_t before = g.bytes.Size();
    try {
      const Line start = NextLine(g, 0);
      size_t units = 0;
      ar.ReadStringUnits([&g, &units](std::wstring_view read) {
        units += read.size();
        for (const wchar_t c : read) EncodeUnit(static_cast<uint32_t>(c), g.bytes);
      });
      const size_t bytes = g.bytes.Size() - before;
      if (bytes >= kAscii || bytes > std::numeric_limits<uint32_t>::max() - start.offset) AfxThrowMemoryException();
      // Every unit past U+007F takes two bytes or more.
      g.lines.push_back(Line{start.offset, static_cast<uint32_t>(bytes) | (bytes == units ? kAscii : 0)});
    } catch (...) {
      g.bytes.Truncate(before);
      throw;
    }
  }
  // A loaded record stays as it is for as long as the program runs: the
  // room left for growing would be held all that time. Loaded from a data
  // file, its lines go to the cold store.
  if (CColdStore* store = CColdStoreScope::Current()) Settle(store);
  FreeExtra();
}
