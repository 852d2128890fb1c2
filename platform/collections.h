// The collection classes of the Windows class library: growable arrays,
// doubly linked lists with opaque POSITIONs, and the typed-pointer wrappers,
// with their archive forms:
//   CObArray, CObList              count, then each element as an object
//   CStringArray, CStringList      count, then each string
//   CDWordArray, CWordArray, CByteArray, CUIntArray, CArray<int>...
//                                  count, then the raw little-endian values
// Loading an array replaces its contents; loading a list appends (as the
// stored format's own classes do). Elements arrive one chunk at a time, so a
// count that lies costs no memory beyond the data that is really there.
//
// Index and POSITION misuse is not undefined behaviour here: an index out of
// range, a null POSITION, a POSITION of another list, or GetHead/RemoveHead
// on an empty list throw CInvalidArgException. (A POSITION whose element
// was removed is still dangling, as everywhere.)
//
// Containers of pointers never own what they point to (COwningArray, the
// record arrays' base, is the one that does). The typed-pointer
// wrappers hand elements out by value (GetAt, operator[], GetNext...); to
// change an element use SetAt. No container is shared between threads
// without the owner's lock.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/object.h"
#include "platform/types.h"

static_assert(std::endian::native == std::endian::little, "raw array elements are stored as they lie in memory");

// Opaque list position: a pointer to one of the list's nodes.
struct QuillonPosition {};
using POSITION = QuillonPosition*;

namespace collections_detail {

template <typename T>
concept ArchiveStreamable = requires(CArchive& ar, T& t, const T& ct) {
  ar << ct;
  ar >> t;
};

// Stored as the bytes they lie in memory (little-endian here).
template <typename T>
constexpr bool kRawElement = !std::is_pointer_v<T> && !std::is_same_v<T, bool> &&
                             (std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                              (!ArchiveStreamable<T> && std::is_trivially_copyable_v<T>));

template <typename T>
void StoreOne(CArchive& ar, const T& v) {
  if constexpr (std::is_pointer_v<T>) {
    AfxThrowNotSupportedException();  // an address means nothing in a file
  } else if constexpr (std::is_same_v<T, bool>) {
    ar << static_cast<BYTE>(v ? 1 : 0);
  } else if constexpr (kRawElement<T>) {
    ar.Write(&v, sizeof(T));
  } else if constexpr (ArchiveStreamable<T>) {
    ar << v;
  } else {
    AfxThrowNotSupportedException();
  }
}

template <typename T>
void LoadOne(CArchive& ar, T& v) {
  if constexpr (std::is_pointer_v<T>) {
    AfxThrowNotSupportedException();
  } else if constexpr (std::is_same_v<T, bool>) {
    BYTE b = 0;
    ar >> b;
    v = b != 0;
  } else if constexpr (kRawElement<T>) {
    if (ar.Read(&v, sizeof(T)) != sizeof(T)) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  } else if constexpr (ArchiveStreamable<T>) {
    ar >> v;
  } else {
    AfxThrowNotSupportedException();
  }
}

// Elements read per chunk of a raw array.
constexpr size_t kLoadChunk = 4096;

template <typename T>
void StoreElements(CArchive& ar, const std::vector<T>& data) {
  if constexpr (kRawElement<T>) {
    size_t i = 0;
    while (i < data.size()) {
      size_t n = std::min(data.size() - i, kLoadChunk);
      ar.Write(data.data() + i, static_cast<UINT>(n * sizeof(T)));
      i += n;
    }
  } else {
    for (const T& v : data) StoreOne(ar, v);
  }
}

// Appends count elements read from ar; what was read before a failure stays.
template <typename T>
void LoadElements(CArchive& ar, std::vector<T>& data, DWORD_PTR count) {
  if constexpr (kRawElement<T>) {
    while (count > 0) {
      size_t n = static_cast<size_t>(std::min<DWORD_PTR>(count, kLoadChunk));
      size_t old = data.size();
      data.resize(old + n);
      UINT want = static_cast<UINT>(n * sizeof(T));
      UINT got = ar.Read(data.data() + old, want);
      if (got != want) {
        data.resize(old + got / sizeof(T));
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
      }
      count -= n;
    }
  } else {
    while (count > 0) {
      T v{};
      LoadOne(ar, v);
      data.push_back(std::move(v));
      --count;
    }
  }
}

[[noreturn]] inline void BadIndex() { AfxThrowInvalidArgException(); }

}  // namespace collections_detail

// ---- arrays ---------------------------------------------------------------

template <typename T, typename ArgT = const T&>
class CArray : public CObject {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  CArray() = default;
  CArray(const CArray&) = default;
  CArray& operator=(const CArray&) = default;
  ~CArray() override = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty() ? TRUE : FALSE; }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  // New elements are value-initialised (0 for numbers, empty strings).
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    (void)nGrowBy;
    if (nNewSize < 0) collections_detail::BadIndex();
    m_data.resize(static_cast<size_t>(nNewSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }
  // Room for nCount elements without growing again; the elements and the
  // size stay. A smaller count than the room held changes nothing.
  void Reserve(INT_PTR nCount) {
    if (nCount < 0) collections_detail::BadIndex();
    m_data.reserve(static_cast<size_t>(nCount));
  }
  INT_PTR GetCapacity() const { return static_cast<INT_PTR>(m_data.capacity()); }

  const T& GetAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
  T& GetAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
  void SetAt(INT_PTR nIndex, ArgT newElement) { m_data[Checked(nIndex)] = newElement; }
  T& ElementAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
  const T& ElementAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
  const T& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  T& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
  const T* GetData() const { return m_data.data(); }
  T* GetData() { return m_data.data(); }

  // Grows the array when nIndex is past the end.
  void SetAtGrow(INT_PTR nIndex, ArgT newElement) {
    if (nIndex < 0) collections_detail::BadIndex();
    T value = newElement;
    if (static_cast<size_t>(nIndex) >= m_data.size()) m_data.resize(static_cast<size_t>(nIndex) + 1);
    m_data[static_cast<size_t>(nIndex)] = std::move(value);
  }
  INT_PTR Add(ArgT newElement) {
    T value = newElement;  // newElement may be one of our own elements
    m_data.push_back(std::move(value));
    return GetUpperBound();
  }
  // Returns the index of the first appended element.
  INT_PTR Append(const CArray& src) {
    INT_PTR old = GetSize();
    if (&src == this) {
      std::vector<T> copy(m_data);
      m_data.insert(m_data.end(), copy.begin(), copy.end());
    } else {
      m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    }
    return old;
  }
  void Copy(const CArray& src) {
    if (&src != this) m_data = src.m_data;
  }
  // nCount copies of newElement at nIndex; an index past the end grows the
  // array first. nIndex < 0 or nCount < 1 throws.
  void InsertAt(INT_PTR nIndex, ArgT newElement, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 1) collections_detail::BadIndex();
    T value = newElement;
    size_t at = static_cast<size_t>(nIndex);
    if (at > m_data.size()) m_data.resize(at);
    m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(nCount), value);
  }
  void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
    if (nStartIndex < 0 || !pNewArray) collections_detail::BadIndex();
    if (pNewArray->m_data.empty()) return;
    std::vector<T> copy(pNewArray->m_data);
    size_t at = static_cast<size_t>(nStartIndex);
    if (at > m_data.size()) m_data.resize(at);
    m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
  }
  // Removes nCount elements from nIndex; the range must lie in the array.
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 0 || nIndex > GetSize() || nCount > GetSize() - nIndex) collections_detail::BadIndex();
    auto first = m_data.begin() + static_cast<std::ptrdiff_t>(nIndex);
    m_data.erase(first, first + static_cast<std::ptrdiff_t>(nCount));
  }

  iterator begin() { return m_data.data(); }
  iterator end() { return m_data.data() + m_data.size(); }
  const_iterator begin() const { return m_data.data(); }
  const_iterator end() const { return m_data.data() + m_data.size(); }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(m_data.size());
      collections_detail::StoreElements(ar, m_data);
    } else {
      DWORD_PTR count = ar.ReadCount();
      m_data.clear();
      collections_detail::LoadElements(ar, m_data, count);
    }
  }

 protected:
  size_t Checked(INT_PTR nIndex) const {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_data.size()) collections_detail::BadIndex();
    return static_cast<size_t>(nIndex);
  }

  std::vector<T> m_data;
};

class CByteArray : public CArray<BYTE, BYTE> {
  DECLARE_SERIAL(CByteArray)
};

class CWordArray : public CArray<WORD, WORD> {
  DECLARE_SERIAL(CWordArray)
};

class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_SERIAL(CDWordArray)
};

class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_DYNAMIC(CUIntArray)
};

class CStringArray : public CArray<CString, const CString&> {
  DECLARE_SERIAL(CStringArray)
};

// Narrow strings (stored without the Unicode marker).
class CStringArrayA : public CArray<CStringA, const CStringA&> {
  DECLARE_DYNAMIC(CStringArrayA)
};

class CPtrArray : public CArray<void*, void*> {
  DECLARE_DYNAMIC(CPtrArray)
};

class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_SERIAL(CObArray)

 public:
  // Each element as an object (WriteObject / ReadObject with no class
  // check); loaded objects belong to the caller, as the elements always do.
  void Serialize(CArchive& ar) override;
};

namespace collections_detail {

// Iterates a pointer array, handing out each element cast to T.
template <typename T, typename Stored>
class TypedIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = T;

  TypedIterator() = default;
  explicit TypedIterator(Stored* p) : m_p(p) {}
  T operator*() const { return static_cast<T>(*m_p); }
  TypedIterator& operator++() {
    ++m_p;
    return *this;
  }
  TypedIterator operator++(int) {
    TypedIterator old = *this;
    ++m_p;
    return old;
  }
  bool operator==(const TypedIterator&) const = default;

 private:
  Stored* m_p = nullptr;
};

}  // namespace collections_detail

template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
  using Stored = typename BASE_CLASS::value_type;

 public:
  using iterator = collections_detail::TypedIterator<TYPE, Stored>;
  using const_iterator = collections_detail::TypedIterator<TYPE, const Stored>;

  TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
  TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
  void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
  INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
  INT_PTR Append(const CTypedPtrArray& src) { return BASE_CLASS::Append(src); }
  void Copy(const CTypedPtrArray& src) { BASE_CLASS::Copy(src); }
  void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
    BASE_CLASS::InsertAt(nIndex, newElement, nCount);
  }
  void InsertAt(INT_PTR nStartIndex, const CTypedPtrArray* pNewArray) { BASE_CLASS::InsertAt(nStartIndex, pNewArray); }

  iterator begin() { return iterator(BASE_CLASS::GetData()); }
  iterator end() { return iterator(BASE_CLASS::GetData() + BASE_CLASS::GetSize()); }
  const_iterator begin() const { return const_iterator(BASE_CLASS::GetData()); }
  const_iterator end() const { return const_iterator(BASE_CLASS::GetData() + BASE_CLASS::GetSize()); }
};

// The record arrays: an array of T that owns its elements. It deletes them
// (DeleteAll, DeleteAt, its destructor), copies them deep (CopyFrom, through
// T's copy constructor) and keeps the object-array form in an archive:
// the count, then each element as an object. Loading takes only objects of
// T's class, and each one once: a reference to an object read before is a
// damaged stream (CArchiveException(badIndex), see ReadOwnedObject), so no
// element ever has two owners. What was read before a failure stays in the
// array, owned as usual.
template <class T>
class COwningArray : public CTypedPtrArray<CObArray, T*> {
 public:
  COwningArray() = default;
  COwningArray(const COwningArray&) = delete;
  COwningArray& operator=(const COwningArray&) = delete;
  ~COwningArray() override { DeleteAll(); }

  void DeleteAll() {
    for (T* p : *this) delete p;
    this->RemoveAll();
  }
  void DeleteAt(INT_PTR nIndex) {
    T* p = this->GetAt(nIndex);
    this->RemoveAt(nIndex);
    delete p;
  }
  // Replaces the elements by copies of src's, in order.
  void CopyFrom(const COwningArray& src) {
    if (&src == this) return;
    DeleteAll();
    for (const T* p : src) this->Add(p ? new T(*p) : nullptr);
  }

  // Loading replaces the elements; a null object is skipped.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      StoreOwned(ar);
      return;
    }
    DeleteAll();
    LoadOwned(ar, false);
  }

 protected:
  void StoreOwned(CArchive& ar) const {
    ar.WriteCount(static_cast<DWORD_PTR>(this->GetSize()));
    for (const T* p : *this) ar.WriteObject(p);
  }
  // Appends the stored elements; with keepNullSlots a null object keeps its
  // slot (for arrays whose positions mean something). pDeclared receives
  // the count the stream declared as soon as it is read. No room is made
  // for that count up front: a damaged count allocates nothing before the
  // objects are really there. keepPartial (optional): when an element's
  // Serialize throws, the element as far as it was read is appended when
  // keepPartial says so (and deleted otherwise) before the exception goes
  // on; the element must then hold only what it read whole.
  void LoadOwned(CArchive& ar, bool keepNullSlots, DWORD_PTR* pDeclared = nullptr,
                 bool (*keepPartial)(const T&) = nullptr) {
    const DWORD_PTR count = ar.ReadCount();
    if (pDeclared) *pDeclared = count;
    auto add = [this](T* p) {
      try {
        this->Add(p);
      } catch (...) {
        delete p;
        throw;
      }
    };
    for (DWORD_PTR i = 0; i < count; ++i) {
      CObject* partial = nullptr;
      T* p = nullptr;
      try {
        p = static_cast<T*>(ar.ReadOwnedObject(RUNTIME_CLASS(T), keepPartial ? &partial : nullptr));
      } catch (...) {
        if (partial) {
          // ReadOwnedObject made it as a T (or a class derived from T).
          T* element = static_cast<T*>(partial);
          if (keepPartial(*element))
            add(element);
          else
            delete element;
        }
        throw;
      }
      if (!p && !keepNullSlots) continue;
      add(p);
    }
  }
};

// ---- lists ----------------------------------------------------------------

template <typename T, typename ArgT = const T&>
class CList : public CObject {
 protected:
  struct Node : QuillonPosition {
    Node* pNext = nullptr;
    Node* pPrev = nullptr;
    const CList* pOwner = nullptr;
    T data{};
  };

 public:
  using value_type = T;

  class iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;
    iterator() = default;
    explicit iterator(Node* n) : m_node(n) {}
    T& operator*() const { return m_node->data; }
    T* operator->() const { return &m_node->data; }
    iterator& operator++() {
      m_node = m_node->pNext;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      m_node = m_node->pNext;
      return old;
    }
    bool operator==(const iterator&) const = default;

   private:
    Node* m_node = nullptr;
  };

  CList() = default;
  CList(const CList& other) : CObject(other) { AddTail(&other); }
  CList& operator=(const CList& other) {
    if (this != &other) {
      RemoveAll();
      AddTail(&other);
    }
    return *this;
  }
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0 ? TRUE : FALSE; }

  POSITION GetHeadPosition() const { return m_pHead; }
  POSITION GetTailPosition() const { return m_pTail; }
  // The element at rPosition; rPosition moves to the next (or previous)
  // element, nullptr past the end.
  T& GetNext(POSITION& rPosition) {
    Node* n = Check(rPosition);
    rPosition = n->pNext;
    return n->data;
  }
  const T& GetNext(POSITION& rPosition) const {
    Node* n = Check(rPosition);
    rPosition = n->pNext;
    return n->data;
  }
  T& GetPrev(POSITION& rPosition) {
    Node* n = Check(rPosition);
    rPosition = n->pPrev;
    return n->data;
  }
  const T& GetPrev(POSITION& rPosition) const {
    Node* n = Check(rPosition);
    rPosition = n->pPrev;
    return n->data;
  }
  T& GetAt(POSITION position) { return Check(position)->data; }
  const T& GetAt(POSITION position) const { return Check(position)->data; }
  void SetAt(POSITION position, ArgT newElement) { Check(position)->data = newElement; }

  T& GetHead() { return Check(m_pHead)->data; }
  const T& GetHead() const { return Check(m_pHead)->data; }
  T& GetTail() { return Check(m_pTail)->data; }
  const T& GetTail() const { return Check(m_pTail)->data; }

  POSITION AddHead(ArgT newElement) { return InsertNode(nullptr, m_pHead, newElement); }
  POSITION AddTail(ArgT newElement) { return InsertNode(m_pTail, nullptr, newElement); }
  void AddHead(const CList* pNewList) {
    if (!pNewList) collections_detail::BadIndex();
    std::vector<T> copy = pNewList->Values();
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) AddHead(*it);
  }
  void AddTail(const CList* pNewList) {
    if (!pNewList) collections_detail::BadIndex();
    std::vector<T> copy = pNewList->Values();
    for (const T& v : copy) AddTail(v);
  }
  // Removes the element and returns it.
  T RemoveHead() {
    Node* n = Check(m_pHead);
    T value = std::move(n->data);
    Unlink(n);
    return value;
  }
  T RemoveTail() {
    Node* n = Check(m_pTail);
    T value = std::move(n->data);
    Unlink(n);
    return value;
  }
  void RemoveAt(POSITION position) { Unlink(Check(position)); }
  // Before / after the element at position; a null position means the head
  // (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION position, ArgT newElement) {
    if (!position) return AddHead(newElement);
    Node* n = Check(position);
    return InsertNode(n->pPrev, n, newElement);
  }
  POSITION InsertAfter(POSITION position, ArgT newElement) {
    if (!position) return AddTail(newElement);
    Node* n = Check(position);
    return InsertNode(n, n->pNext, newElement);
  }
  void RemoveAll() {
    Node* n = m_pHead;
    while (n) {
      Node* next = n->pNext;
      delete n;
      n = next;
    }
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
  }

  // The first element equal to searchValue after startAfter (from the head
  // when nullptr); nullptr when none.
  POSITION Find(ArgT searchValue, POSITION startAfter = nullptr) const {
    Node* n = startAfter ? Check(startAfter)->pNext : m_pHead;
    for (; n; n = n->pNext) {
      if (n->data == searchValue) return n;
    }
    return nullptr;
  }
  // The position of the nIndex-th element (0-based); nullptr when out of
  // range.
  POSITION FindIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    Node* n = m_pHead;
    while (nIndex-- > 0) n = n->pNext;
    return n;
  }

  iterator begin() const { return iterator(m_pHead); }
  iterator end() const { return iterator(nullptr); }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
      for (Node* n = m_pHead; n; n = n->pNext) collections_detail::StoreOne(ar, n->data);
    } else {
      DWORD_PTR count = ar.ReadCount();
      while (count-- > 0) {
        T v{};
        collections_detail::LoadOne(ar, v);
        AddTail(v);
      }
    }
  }

 protected:
  Node* Check(POSITION position) const {
    Node* n = static_cast<Node*>(position);
    if (!n || n->pOwner != this) collections_detail::BadIndex();
    return n;
  }
  std::vector<T> Values() const {
    std::vector<T> out;
    out.reserve(static_cast<size_t>(m_nCount));
    for (Node* n = m_pHead; n; n = n->pNext) out.push_back(n->data);
    return out;
  }
  POSITION InsertNode(Node* prev, Node* next, ArgT value) {
    Node* n = new Node;
    try {
      n->data = value;
    } catch (...) {
      delete n;
      throw;
    }
    n->pOwner = this;
    n->pPrev = prev;
    n->pNext = next;
    if (prev)
      prev->pNext = n;
    else
      m_pHead = n;
    if (next)
      next->pPrev = n;
    else
      m_pTail = n;
    ++m_nCount;
    return n;
  }
  void Unlink(Node* n) {
    if (n->pPrev)
      n->pPrev->pNext = n->pNext;
    else
      m_pHead = n->pNext;
    if (n->pNext)
      n->pNext->pPrev = n->pPrev;
    else
      m_pTail = n->pPrev;
    --m_nCount;
    delete n;
  }

  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  INT_PTR m_nCount = 0;
};

class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)
};

class CStringList : public CList<CString, const CString&> {
  DECLARE_SERIAL(CStringList)
};

class CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)

 public:
  // A list given by pointer is appended element by element, never added
  // as one element (it is a CObject too).
  using CList::AddHead;
  using CList::AddTail;
  void AddHead(CObList* pNewList) { CList::AddHead(static_cast<const CList*>(pNewList)); }
  void AddTail(CObList* pNewList) { CList::AddTail(static_cast<const CList*>(pNewList)); }
  // Each element as an object; loading appends to the list.
  void Serialize(CArchive& ar) override;
};

template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
 public:
  TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
  TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
  TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
  TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
  TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
  void SetAt(POSITION position, TYPE newElement) { BASE_CLASS::SetAt(position, newElement); }
  POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
  POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
  void AddHead(const CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
  void AddTail(const CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
  POSITION InsertBefore(POSITION position, TYPE newElement) { return BASE_CLASS::InsertBefore(position, newElement); }
  POSITION InsertAfter(POSITION position, TYPE newElement) { return BASE_CLASS::InsertAfter(position, newElement); }
  POSITION Find(TYPE searchValue, POSITION startAfter = nullptr) const {
    return BASE_CLASS::Find(searchValue, startAfter);
  }
};
