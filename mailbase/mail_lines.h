// CMailLines: the lines a mail record keeps (its header lines, its body
// lines), held compactly: every line's text in one growing byte block, in
// UTF-8 (a received ASCII line is stored as it came), with an offset and a
// length per line. A line becomes a CString only when a caller asks for
// one; readers that only look at bytes take the stored form (GetUtf8).
//
// What is stored is what is handed back: every UTF-16 unit, lone
// surrogates included, survives the round trip (units are encoded one by
// one; a value past U+FFFF that slipped into a CString whole is kept too).
// Serialize writes and reads exactly the bytes a CStringArray of the same
// lines does, so the data files do not change.
//
// The lines of a received mail need not be copied at all: given the
// received source (AttachSource), a line stored as it stands there is kept
// as a place in it, and the lines share the source instead of holding its
// bytes a second time. The source is never changed by the lines; its owner
// only appends to it, and only while the lines are being added.
//
// While lines are being added they grow in blocks with room ahead; once
// settled (FreeExtra, as at the end of a load or of the parser's adding)
// a small set of lines is one exact-sized allocation holding the count,
// the table and the bytes (and the source, if one is kept), and the lines
// themselves are one pointer: a stored mail holds two sets of lines for as
// long as the program runs. A change to settled lines takes them back to
// the growing form first. Lines in a mapped block stay in it. Lines loaded
// from a data file under a CColdStoreScope settle into the cold store
// instead of the heap (platform/cold_store.h).
//
// A value type with no lock: its owner (the mail record) says who may
// touch it.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CColdStore;

// Every byte below 0x80.
bool IsAsciiText(std::string_view bytes);
// Every byte from 0x01 to 0x7F and none of them ESC: text that the ANSI
// code page and every code page ReadsAsciiAsItself names (core/charset.h)
// turn into the same units, so it can be stored as it came.
bool IsPlainAsciiText(std::string_view bytes);
// How many of the leading bytes are such text.
size_t PlainAsciiPrefix(std::string_view bytes);
// The UTF-16 units of stored-form bytes: one per byte that begins a
// sequence (only continuation bytes do not).
size_t CountStoredUnits(std::string_view bytes);

class CMailLines {
 public:
  CMailLines() = default;
  CMailLines(const CMailLines& other);
  CMailLines& operator=(const CMailLines& other);
  CMailLines(CMailLines&& other) noexcept : m_rep(other.m_rep) { other.m_rep = 0; }
  CMailLines& operator=(CMailLines&& other) noexcept;
  ~CMailLines() { Release(); }

  INT_PTR GetSize() const { return static_cast<INT_PTR>(Count()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return Count() == 0 ? TRUE : FALSE; }

  // The line as wide text. An index outside the lines throws
  // CInvalidArgException, as the array class does.
  CString GetAt(INT_PTR i) const;
  CString operator[](INT_PTR i) const { return GetAt(i); }
  // Appends line i's wide text to out (no copy of the line in between).
  void AppendTo(INT_PTR i, std::wstring& out) const;
  // The stored bytes of line i; valid until the next change of the lines.
  std::string_view GetUtf8(INT_PTR i) const {
    const Span span = Lines();
    return span.Bytes(span.lines[span.Checked(i)]);
  }
  // Line i's length in UTF-16 units (what GetAt(i).GetLength() gives).
  int GetLength(INT_PTR i) const;
  // The sum of GetLength over every line, or over the lines first to end
  // (end excluded, both within the lines).
  long long GetTotalLength() const { return GetTotalLength(0, GetSize()); }
  long long GetTotalLength(INT_PTR first, INT_PTR end) const;
  // Line i begins with prefix (ASCII, exact case).
  bool StartsWith(INT_PTR i, std::string_view prefix) const;

  INT_PTR Add(const CString& line) { return Add(line.view()); }
  INT_PTR Add(std::wstring_view line);
  INT_PTR Add(const wchar_t* line) { return Add(std::wstring_view(line ? line : L"")); }
  INT_PTR Add(const std::wstring& line) { return Add(std::wstring_view(line)); }
  // Appends bytes the caller knows to be ASCII (checked: any other byte
  // makes the line go through the wide form the narrow text converts to).
  INT_PTR AddAscii(std::string_view line);
  // The same for a line the caller has just found to be ASCII.
  INT_PTR AddCheckedAscii(std::string_view line);
  // Appends bytes already in the stored form: UTF-8 of text without
  // surrogates or code points past U+FFFF (as Add writes it). Its length in
  // units is counted from the bytes when asked.
  INT_PTR AddStoredForm(std::string_view bytes);
  // Appends line i of src as it is stored there (no wide form between).
  INT_PTR AddFrom(const CMailLines& src, INT_PTR i);

  // The received source the lines may keep places in. Null detaches it
  // (lines kept in it are copied into the block first).
  void AttachSource(std::shared_ptr<const std::string> source);
  const std::shared_ptr<const std::string>& GetSource() const;
  // Appends source bytes [offset, offset + bytes), already in the stored
  // form, as a place in the source (no copy). The range must lie in it.
  // Inline: every such line of a received mail passes here.
  // ascii: the caller knows the bytes to be ASCII (their length is then
  // known without reading them again).
  INT_PTR AddSourceLine(size_t offset, size_t bytes, bool ascii = false) {
    Growing& g = Grow();
    const std::string* const source = g.source.get();
    if (!source || offset > source->size() || bytes > source->size() - offset || bytes >= kAscii ||
        offset > UINT32_MAX) {
      return AddSourceLineSlow(offset, bytes, ascii);
    }
    g.lines.push_back(Line{static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes) | kInSource | (ascii ? kAscii : 0)});
    return static_cast<INT_PTR>(g.lines.size()) - 1;
  }
  // Whether line i is kept as a place in the source.
  bool IsSourceLine(INT_PTR i) const {
    const Span span = Lines();
    return (span.lines[span.Checked(i)].bytes & kInSource) != 0;
  }
  // At the end of the adding: a source the lines use less than half of is
  // let go, its lines copied into the block, so that the lines never hold
  // much more than their own bytes.
  void SettleSource();
  // Replaces line i; its old bytes stay in the block until RemoveAll.
  void SetAt(INT_PTR i, std::wstring_view line);
  void SetAt(INT_PTR i, const CString& line) { SetAt(i, line.view()); }
  void SetAt(INT_PTR i, const wchar_t* line) { SetAt(i, std::wstring_view(line ? line : L"")); }
  // Removes line i (the lines after it move up); the bytes of a last line
  // go with it.
  void RemoveAt(INT_PTR i);
  void RemoveAll();
  void Copy(const CMailLines& src) { *this = src; }
  void Reserve(size_t lines, size_t bytes);
  // Gives back what the blocks hold beyond the lines: settles them.
  void FreeExtra();
  // Whether the lines are in their settled form (one allocation, or none).
  bool IsSettled() const { return !IsGrowing(); }
  // Whether they stand in the cold store (platform/cold_store.h):
  // lines loaded from a data file under a CColdStoreScope.
  bool IsInColdStore() const { return IsCold(); }

  // The lines as a CStringArray writes and reads them.
  void Serialize(CArchive& ar);

  // Bytes of stored text (the lines' stored forms together).
  size_t GetStoredBytes() const;
  // Bytes held (the blocks or the settled allocation, and a source kept
  // alive, counted whole), for the memory figures.
  size_t GetHeldBytes() const;

  // Iterates the lines as wide texts (by value).
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CString;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = CString;
    const_iterator() = default;
    const_iterator(const CMailLines* lines, INT_PTR i) : m_lines(lines), m_i(i) {}
    CString operator*() const { return m_lines->GetAt(m_i); }
    const_iterator& operator++() {
      ++m_i;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++m_i;
      return old;
    }
    bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
    bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

   private:
    const CMailLines* m_lines = nullptr;
    INT_PTR m_i = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, GetSize()); }

 private:
  // Where a line's bytes stand in the block. Its length in UTF-16 units is
  // the count of its bytes that begin a sequence (every unit is stored as
  // one sequence), so a line costs eight bytes of table; a block is at
  // most 4 GiB.
  // A line kept in the source has kInSource set in bytes, its offset
  // counting in the source; a line known to be ASCII has kAscii set (its
  // length is its byte count); a line is shorter than 1 GiB.
  struct Line {
    uint32_t offset;
    uint32_t bytes;
  };
  static constexpr uint32_t kInSource = 0x80000000u;
  static constexpr uint32_t kAscii = 0x40000000u;
  static constexpr uint32_t kFlags = kInSource | kAscii;
  static size_t Size(const Line& line) { return line.bytes & ~kFlags; }
  // The byte block. A large one is pages of its own that grow and shrink by
  // remapping: a long mail's lines are never held twice or copied while the
  // block grows, nor when its slack is given back.
  // kPrefault: a mapped block makes its pages ahead of the writes, a step
  // at a time, instead of taking a fault for each page it writes. A block
  // is mapped exactly when its capacity is kMappedBlockBytes or more: no
  // field says it, as every record holds two sets of lines.
  // Blocks from this size on are mapped pages of their own, grown and shrunk
  // with mremap: the pages move without being copied or touched again, and
  // the heap's growing mmap threshold cannot turn a large block into one
  // that is copied whenever it grows.
  static constexpr size_t kMappedBlockBytes = size_t{256} << 10;
  template <bool kPrefault>
  class Block {
   public:
    Block() = default;
    Block(const Block& other);
    Block& operator=(const Block& other);
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    ~Block();
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }
    const char* Data() const { return m_data; }
    char* MutableData() { return m_data; }
    // Inline where there is room and no pages to make ahead: every stored
    // line and its table entry pass here.
    void Append(std::string_view bytes) {
      if (bytes.size() <= m_capacity - m_size &&
          (!kPrefault || !Mapped() || m_size + bytes.size() <= m_prefaulted)) {
        if (!bytes.empty()) std::memcpy(m_data + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
        return;
      }
      AppendSlow(bytes);
    }
    // Room for n more bytes at the end, for the caller to write; then
    // Commit(k) keeps the first k of them. Inline where there is room, as
    // Append is: every table entry is written here.
    char* Room(size_t n) {
      if (n <= m_capacity - m_size && (!kPrefault || !Mapped() || m_size + n <= m_prefaulted)) return m_data + m_size;
      return RoomSlow(n);
    }
    void Commit(size_t n) { m_size += n; }
    void Push(char c) {
      if (m_size == m_capacity) Grow(1);
      m_data[m_size++] = c;
    }
    void Truncate(size_t size) { m_size = size < m_size ? size : m_size; }
    void Reserve(size_t capacity);
    void Shrink();
    void Clear();

   private:
    void AppendSlow(std::string_view bytes);
    char* RoomSlow(size_t n);
    void Grow(size_t more);
    void Resize(size_t capacity);
    void Release() noexcept;
    void Prefault(size_t end);
    // Pages of its own (large blocks), else the heap.
    bool Mapped() const { return m_capacity >= kMappedBlockBytes; }
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_prefaulted = 0;  // bytes of a mapped block whose pages were made ahead
  };

  // The line table, in a block of its own: a long mail's table grows by
  // remapping too, instead of being copied (and held twice) at every
  // doubling and once more when its slack is given back.
  class LineTable {
   public:
    size_t size() const { return m_block.Size() / sizeof(Line); }
    bool empty() const { return m_block.Size() == 0; }
    size_t capacity() const { return m_block.Capacity() / sizeof(Line); }
    const Line& operator[](size_t i) const { return reinterpret_cast<const Line*>(m_block.Data())[i]; }
    Line& operator[](size_t i) { return reinterpret_cast<Line*>(m_block.MutableData())[i]; }
    void push_back(const Line& line) {
      std::memcpy(m_block.Room(sizeof line), &line, sizeof line);
      m_block.Commit(sizeof line);
    }
    void erase(size_t i);
    void clear() { m_block.Clear(); }
    void reserve(size_t lines) { m_block.Reserve(lines * sizeof(Line)); }
    void shrink_to_fit() { m_block.Shrink(); }

   private:
    Block<false> m_block;
  };

  // The lines while they are being added: the blocks with room ahead.
  struct Growing {
    Block<true> bytes;
    LineTable lines;
    std::shared_ptr<const std::string> source;
  };
  // Settled lines: one allocation of this header, the source (when one is
  // kept), the table and the bytes, in that order, exact-sized.
  struct Settled {
    uint32_t count;
    uint32_t bytes;
  };
  static constexpr size_t kSourceRoom = sizeof(std::shared_ptr<const std::string>);
  static_assert(sizeof(Settled) % alignof(std::shared_ptr<const std::string>) == 0);
  static size_t SettledSize(const Settled& s, bool hasSource) {
    return sizeof(Settled) + (hasSource ? kSourceRoom : 0) + s.count * sizeof(Line) + s.bytes;
  }
  static std::shared_ptr<const std::string>* SettledSource(const Settled* s) {
    return reinterpret_cast<std::shared_ptr<const std::string>*>(const_cast<Settled*>(s) + 1);
  }
  static const Line* SettledLines(const Settled* s, bool hasSource) {
    return reinterpret_cast<const Line*>(reinterpret_cast<const char*>(s + 1) + (hasSource ? kSourceRoom : 0));
  }

  // What the readers look at, whichever the form.
  struct Span {
    const Line* lines = nullptr;
    size_t count = 0;
    const char* bytes = nullptr;
    const std::string* source = nullptr;
    size_t Checked(INT_PTR i) const {
      if (i < 0 || static_cast<size_t>(i) >= count) ThrowOutOfRange();
      return static_cast<size_t>(i);
    }
    // An empty line of a block never written to still has bytes to point
    // at, so that its readers may copy its none.
    std::string_view Bytes(const Line& line) const {
      if (line.bytes & kInSource) return std::string_view(source->data() + line.offset, Size(line));
      return bytes ? std::string_view(bytes + line.offset, Size(line)) : std::string_view("", 0);
    }
  };

  // m_rep: 0 (no lines), a Settled allocation (with kSourceTag set when it
  // keeps a source, kColdTag when it stands in the cold store), or a
  // Growing with kGrowingTag set. Settled lines in the store are never
  // changed or freed: copies share them.
  static constexpr uintptr_t kGrowingTag = 1;
  static constexpr uintptr_t kSourceTag = 2;
  static constexpr uintptr_t kColdTag = 4;
  static constexpr uintptr_t kTags = kGrowingTag | kSourceTag | kColdTag;
  bool IsGrowing() const { return (m_rep & kGrowingTag) != 0; }
  bool SettledHasSource() const { return (m_rep & kSourceTag) != 0; }
  bool IsCold() const { return (m_rep & kColdTag) != 0; }
  Growing* GrowingRep() const { return reinterpret_cast<Growing*>(m_rep & ~kTags); }
  const Settled* SettledRep() const { return reinterpret_cast<const Settled*>(m_rep & ~kTags); }
  size_t Count() const {
    if (IsGrowing()) return GrowingRep()->lines.size();
    return m_rep ? SettledRep()->count : 0;
  }
  Span Lines() const {
    Span span;
    if (IsGrowing()) {
      const Growing* g = GrowingRep();
      span.lines = g->lines.empty() ? nullptr : &g->lines[0];
      span.count = g->lines.size();
      span.bytes = g->bytes.Data();
      span.source = g->source.get();
    } else if (m_rep) {
      const Settled* s = SettledRep();
      span.lines = SettledLines(s, SettledHasSource());
      span.count = s->count;
      span.bytes = reinterpret_cast<const char*>(span.lines + s->count);
      if (SettledHasSource()) span.source = SettledSource(s)->get();
    }
    return span;
  }
  // The growing form, made from the settled one (or from none) first.
  Growing& Grow() {
    if (IsGrowing()) return *GrowingRep();
    return Unsettle();
  }
  Growing& Unsettle();
  void Release() noexcept;
  // The settled form of g into rep (0 for no lines), unless its lines are
  // of a mapped block's size; in the store when one is given and has room
  // (lines without a source only).
  static bool Pack(const Growing& g, uintptr_t& rep, CColdStore* store = nullptr);
  // Packs growing lines into the settled form, where they fit it.
  void Settle(CColdStore* store = nullptr);

  [[noreturn]] static void ThrowOutOfRange();
  // AddSourceLine's refusal, or its copy of a place no table entry holds.
  INT_PTR AddSourceLineSlow(size_t offset, size_t bytes, bool ascii);
  // The bytes of the lines kept in the source.
  static size_t SourceBytesKept(const Growing& g);
  // Copies the lines kept in the source (kept bytes of them) into the
  // block and lets it go.
  static void CopySourceLines(Growing& g, size_t kept);
  static Line Encode(Growing& g, std::wstring_view line);
  // The table entry of bytes about to be appended at the block's end;
  // throws CMemoryException past what an entry can address.
  static Line NextLine(const Growing& g, size_t bytes);

  uintptr_t m_rep = 0;
  static_assert(std::is_trivially_copyable_v<Line> && sizeof(Line) == 8);
};
