/*
 * Holds the arrays, lists and owning arrays to fixed results: the order of elements after each
 * change, the exceptions thrown on misuse, and the exact bytes written to an archive. Small
 * helpers carry the work: one builds byte strings, Store and Load pass an object through an
 * archive over a memory file, and others copy a container into a std::vector for comparison. Most
 * checks run from tables of named cases, each starting from fresh data. Two serialisable item
 * classes supply the objects, and the second shares a live count that must be back at zero once
 * the owning containers are gone.
 */
#include "platform/collections.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mem_file.h"

namespace {

using Bytes = std::vector<BYTE>;

// Taking ints lets numbers and character literals stand in one list; each is cut to its low eight
// bits.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

// The archive is closed before the bytes are taken, because it may still hold buffered output that
// has not reached the file. The object is not const, since the same Serialize also loads.
Bytes Store(CObject& object) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

// Exceptions from Serialize pass through to the caller, which the damage cases rely on. Bytes left
// over after the object are not reported.
void Load(const Bytes& bytes, CObject& object) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  object.Serialize(ar);
}

std::vector<int> Values(const CArray<int>& a) { return std::vector<int>(a.begin(), a.end()); }

template <typename List>
std::vector<typename List::value_type> ListValues(const List& list) {
  std::vector<typename List::value_type> out;
  // GetNext returns the element at pos and then moves pos on, to null after the tail. An empty
  // list has a null head position, so the loop body is not entered.
  POSITION pos = list.GetHeadPosition();
  while (pos) out.push_back(list.GetNext(pos));
  return out;
}

CArray<int> Make(std::initializer_list<int> values) {
  CArray<int> a;
  for (int v : values) a.Add(v);
  return a;
}

}  // namespace

// The default argument matters: an archive creates the object without arguments when it loads one,
// and Serialize then fills in the value.
class CCollItem : public CObject {
  DECLARE_SERIAL(CCollItem)

 public:
  explicit CCollItem(int v = 0) : m_value(v) {}
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_value;
    else
      ar >> m_value;
  }
  int m_value;
};
IMPLEMENT_SERIAL(CCollItem, CObject, 1)

TEST(Array, InsertAtAndRemoveAtEdges) {
  struct Case {
    const char* name;
    std::function<void(CArray<int>&)> change;
    std::vector<int> expected;
  };
  // Inserting at 5 into three elements fills indexes 3 and 4 with zeros, then writes two nines,
  // seven elements in all. Inserting a[2] or the array itself must use the old contents, although
  // storage moves meanwhile: {1,2,3} put into itself at 1 gives 1, then 1,2,3, then 2,3.
  const Case cases[] = {
      {"insert at the front", [](CArray<int>& a) { a.InsertAt(0, 9); }, {9, 1, 2, 3}},
      {"insert at the end", [](CArray<int>& a) { a.InsertAt(3, 9); }, {1, 2, 3, 9}},
      {"insert past the end grows with zeros", [](CArray<int>& a) { a.InsertAt(5, 9, 2); }, {1, 2, 3, 0, 0, 9, 9}},
      {"insert several", [](CArray<int>& a) { a.InsertAt(1, 7, 3); }, {1, 7, 7, 7, 2, 3}},
      {"insert an own element", [](CArray<int>& a) { a.InsertAt(0, a[2], 2); }, {3, 3, 1, 2, 3}},
      {"insert an array", [](CArray<int>& a) {
         CArray<int> other = Make({8, 9});
         a.InsertAt(1, &other);
       }, {1, 8, 9, 2, 3}},
      {"insert itself", [](CArray<int>& a) { a.InsertAt(1, &a); }, {1, 1, 2, 3, 2, 3}},
      {"insert an empty array", [](CArray<int>& a) {
         CArray<int> none;
         a.InsertAt(1, &none);
       }, {1, 2, 3}},
      {"remove the first", [](CArray<int>& a) { a.RemoveAt(0); }, {2, 3}},
      {"remove the last two", [](CArray<int>& a) { a.RemoveAt(1, 2); }, {1}},
      {"remove nothing at the end", [](CArray<int>& a) { a.RemoveAt(3, 0); }, {1, 2, 3}},
      {"add an own element", [](CArray<int>& a) {
         // A hundred additions make the storage grow while the argument comes from that same
         // storage. The cut to four then leaves the original three and the first added 1.
         for (int i = 0; i < 100; ++i) a.Add(a[0]);
         a.SetSize(4);
       }, {1, 2, 3, 1}},
      {"append itself", [](CArray<int>& a) { EXPECT_EQ(a.Append(a), 3); }, {1, 2, 3, 1, 2, 3}},
      {"set at grow", [](CArray<int>& a) { a.SetAtGrow(4, 5); }, {1, 2, 3, 0, 5}},
      {"shrink", [](CArray<int>& a) { a.SetSize(1); }, {1}},
      {"copy", [](CArray<int>& a) { a.Copy(Make({4})); }, {4}},
  };
  for (const Case& c : cases) {
    // A new array for each case keeps one change from showing up in the next.
    CArray<int> a = Make({1, 2, 3});
    c.change(a);
    EXPECT_EQ(Values(a), c.expected) << c.name;
  }
}

TEST(Array, OutOfRangeAccessThrowsInsteadOfCorrupting) {
  struct Case {
    const char* name;
    std::function<void(CArray<int>&)> call;
  };
  // With three elements the valid indexes are 0 to 2. RemoveAt(2, 2) starts inside but would reach
  // index 3, so the whole range is checked and not just its start. Removing zero elements at index
  // 3 is accepted, as the edge cases above show.
  const Case cases[] = {
      {"GetAt past the end", [](CArray<int>& a) { (void)a.GetAt(3); }},
      {"GetAt negative", [](CArray<int>& a) { (void)a.GetAt(-1); }},
      {"operator[] past the end", [](CArray<int>& a) { a[3] = 1; }},
      {"SetAt past the end", [](CArray<int>& a) { a.SetAt(3, 1); }},
      {"ElementAt on empty", [](CArray<int>& a) {
         // Once emptied, the array has no valid index, so even 0 is refused.
         a.RemoveAll();
         (void)a.ElementAt(0);
       }},
      {"RemoveAt past the end", [](CArray<int>& a) { a.RemoveAt(3); }},
      {"RemoveAt a range too long", [](CArray<int>& a) { a.RemoveAt(2, 2); }},
      {"RemoveAt negative count", [](CArray<int>& a) { a.RemoveAt(0, -1); }},
      {"InsertAt negative", [](CArray<int>& a) { a.InsertAt(-1, 0); }},
      {"InsertAt zero count", [](CArray<int>& a) { a.InsertAt(0, 0, 0); }},
      {"InsertAt a null array", [](CArray<int>& a) { a.InsertAt(0, static_cast<CArray<int>*>(nullptr)); }},
      {"SetSize negative", [](CArray<int>& a) { a.SetSize(-1); }},
  };
  for (const Case& c : cases) {
    CArray<int> a = Make({1, 2, 3});
    EXPECT_THROW(c.call(a), CInvalidArgException) << c.name;
  }
}

TEST(Array, SizesAndTypedPointers) {
  CArray<int> a;
  EXPECT_TRUE(a.IsEmpty());
  // The upper bound is the size less one, hence -1 when empty. Add returns the index of the new
  // element, so the first gives 0.
  EXPECT_EQ(a.GetUpperBound(), -1);
  EXPECT_EQ(a.Add(5), 0);
  EXPECT_EQ(a.Add(6), 1);
  EXPECT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.GetData()[1], 6);

  // These objects live on the stack, so the typed array must hold plain pointers and leave
  // deletion to others.
  CCollItem one(1), two(2);
  CTypedPtrArray<CObArray, CCollItem*> items;
  items.Add(&one);
  items.Add(&two);
  EXPECT_EQ(items[1]->m_value, 2);
  EXPECT_EQ(items.GetAt(0), &one);
  // Both slots now point at the second item, so the sum below is 2 + 2 = 4.
  items.SetAt(0, &two);
  int sum = 0;
  for (CCollItem* p : items) sum += p->m_value;
  EXPECT_EQ(sum, 4);
  // The typed array must stay usable wherever a CObArray reference is expected.
  CObArray& base = items;
  EXPECT_EQ(base.GetSize(), 2);

  CStringArray strings;
  strings.Add(L"a");
  strings.Add(CString(L"b"));
  strings.InsertAt(0, L"z");
  EXPECT_EQ(strings[0], L"z");
  EXPECT_EQ(strings.GetSize(), 3);

  // Room reserved keeps what is there and is not taken back by a smaller
  // request; a negative one is refused.
  strings.Reserve(100);
  EXPECT_GE(strings.GetCapacity(), 100);
  EXPECT_EQ(strings.GetSize(), 3);
  EXPECT_EQ(strings[2], L"b");
  strings.Reserve(1);
  EXPECT_GE(strings.GetCapacity(), 100);
  EXPECT_THROW(strings.Reserve(-1), CInvalidArgException);
}

TEST(List, PositionsWalkInsertAndRemove) {
  CStringList list;
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  // The positions of b and d are kept and used again after further insertions, so adding
  // neighbours must not invalidate them.
  POSITION b = list.AddTail(L"b");
  list.AddHead(L"a");
  POSITION d = list.AddTail(L"d");
  list.InsertBefore(d, L"c");
  list.InsertAfter(d, L"e");
  list.InsertBefore(nullptr, L"0");  // null: the head
  list.InsertAfter(nullptr, L"f");   // null: the tail
  EXPECT_EQ(ListValues(list), (std::vector<CString>{L"0", L"a", L"b", L"c", L"d", L"e", L"f"}));
  EXPECT_EQ(list.GetCount(), 7);
  EXPECT_EQ(list.GetAt(b), L"b");
  EXPECT_EQ(list.Find(L"d"), d);
  EXPECT_EQ(list.Find(L"b", b), nullptr);  // searching after b
  EXPECT_EQ(list.Find(L"zz"), nullptr);
  // Indexes count from zero at the head: 0, a, b puts b at 2. With seven elements, 7 is one past
  // the end and gives null, not an exception.
  EXPECT_EQ(list.FindIndex(2), b);
  EXPECT_EQ(list.FindIndex(7), nullptr);
  EXPECT_EQ(list.FindIndex(-1), nullptr);

  // Walk backwards, removing while walking.
  std::vector<CString> backwards;
  POSITION pos = list.GetTailPosition();
  while (pos) {
    // GetPrev moves pos on before the element is removed, so the saved position can be deleted
    // without breaking the walk. When the head "0" goes, pos is already null and the loop ends.
    POSITION here = pos;
    CString s = list.GetPrev(pos);
    backwards.push_back(s);
    if (s == L"c" || s == L"0") list.RemoveAt(here);
  }
  EXPECT_EQ(backwards.size(), 7u);
  EXPECT_EQ(ListValues(list), (std::vector<CString>{L"a", L"b", L"d", L"e", L"f"}));
  EXPECT_EQ(list.RemoveHead(), L"a");
  EXPECT_EQ(list.RemoveTail(), L"f");
  EXPECT_EQ(list.GetHead(), L"b");
  EXPECT_EQ(list.GetTail(), L"e");
  list.SetAt(list.GetHeadPosition(), L"B");
  EXPECT_EQ(list.GetHead(), L"B");

  CStringList copy;
  copy.AddTail(&list);
  // Adding a list at the head keeps its order. Pushing its elements to the front one at a time
  // would give e, d, B instead of B, d, e.
  copy.AddHead(&list);
  EXPECT_EQ(ListValues(copy), (std::vector<CString>{L"B", L"d", L"e", L"B", L"d", L"e"}));
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
}

TEST(List, MisusedPositionsThrow) {
  CStringList list;
  CStringList other;
  // This position is valid, but in the other list. Each call below must notice that it does not
  // belong to the empty list, rather than follow it.
  POSITION foreign = other.AddTail(L"x");
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"GetHead of an empty list", [&] { (void)list.GetHead(); }},
      {"RemoveTail of an empty list", [&] { list.RemoveTail(); }},
      {"GetNext of null", [&] {
         POSITION p = nullptr;
         list.GetNext(p);
       }},
      {"GetAt of another list's position", [&] { (void)list.GetAt(foreign); }},
      {"RemoveAt of another list's position", [&] { list.RemoveAt(foreign); }},
      {"InsertAfter another list's position", [&] { list.InsertAfter(foreign, L"y"); }},
  };
  for (const Case& c : cases) EXPECT_THROW(c.call(), CInvalidArgException) << c.name;
  // The refused calls must leave the other list's element in place.
  EXPECT_EQ(other.GetCount(), 1);
}

TEST(List, TypedPointerLists) {
  CCollItem one(1), two(2), three(3);
  CTypedPtrList<CObList, CCollItem*> list;
  list.AddTail(&two);
  list.AddHead(&one);
  list.AddTail(&three);
  EXPECT_EQ(list.GetHead()->m_value, 1);
  EXPECT_EQ(list.GetTail()->m_value, 3);
  POSITION pos = list.GetHeadPosition();
  int sum = 0;
  while (pos) sum += list.GetNext(pos)->m_value;
  EXPECT_EQ(sum, 6);
  EXPECT_NE(list.Find(&two), nullptr);
  // Removing hands back the pointer and does not delete the object, which is on the stack here.
  EXPECT_EQ(list.RemoveHead(), &one);
  EXPECT_EQ(list.GetCount(), 2);

  // A list is a CObject too: AddTail of a list appends its elements.
  CObList plain;
  CObList more;
  more.AddTail(&one);
  more.AddTail(&two);
  // A list pointer also converts to an object pointer, so the choice of overload matters. Taken as
  // lists, the two calls add two elements each and give 4; taken as single objects they would give
  // 2.
  plain.AddTail(&more);
  plain.AddHead(&more);
  EXPECT_EQ(plain.GetCount(), 4);
  EXPECT_EQ(plain.GetHead(), &one);
  CObArray asElement;
  asElement.Add(&more);  // an array of objects may hold a list
  EXPECT_EQ(asElement[0], &more);
}

TEST(Collections, SerialisedBytes) {
  struct Case {
    const char* name;
    std::function<Bytes()> store;
    Bytes expected;
  };
  // Each form starts with the element count, low byte first, in two bytes for these short
  // containers. Wide strings then carry 0xFF, 0xFE, 0xFF ahead of their length, while narrow ones
  // start with the length itself.
  const Case cases[] = {
      {"CDWordArray", [] {
         CDWordArray a;
         a.Add(1);
         // Distinct bytes show the order: 0x01020304 must come out as 4, 3, 2, 1.
         a.Add(0x01020304);
         return Store(a);
       }, B({2, 0, 1, 0, 0, 0, 4, 3, 2, 1})},
      {"CWordArray", [] {
         CWordArray a;
         a.Add(0x0102);
         return Store(a);
       }, B({1, 0, 2, 1})},
      {"CByteArray", [] {
         CByteArray a;
         a.Add(7);
         a.Add(8);
         return Store(a);
       }, B({2, 0, 7, 8})},
      {"CUIntArray", [] {
         CUIntArray a;
         a.Add(5);
         return Store(a);
       }, B({1, 0, 5, 0, 0, 0})},
      {"CArray<int>", [] {
         // A negative value checks that all four bytes are written: -1 becomes four times 0xFF.
         CArray<int> a = Make({-1, 2});
         return Store(a);
       }, B({2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0})},
      {"empty CStringArray", [] {
         CStringArray a;
         return Store(a);
       }, B({0, 0})},
      {"CStringArray", [] {
         CStringArray a;
         a.Add(L"ab");
         a.Add(L"");
         return Store(a);
       }, B({2, 0, 0xFF, 0xFE, 0xFF, 2, 'a', 0, 'b', 0, 0xFF, 0xFE, 0xFF, 0})},
      {"CStringArrayA", [] {
         CStringArrayA a;
         a.Add("ab");
         return Store(a);
       }, B({1, 0, 2, 'a', 'b'})},
      {"CStringList", [] {
         CStringList l;
         l.AddTail(L"x");
         return Store(l);
       }, B({1, 0, 0xFF, 0xFE, 0xFF, 1, 'x', 0})},
      {"CObArray", [] {
         // The same item goes in twice with a null between. The first time its class record and
         // value are written; the null becomes 0, 0; the repeat is just the reference 2, 0, since
         // the class took index 1 and the object index 2.
         CCollItem item(5);
         CObArray a;
         a.Add(&item);
         a.Add(nullptr);
         a.Add(&item);
         return Store(a);
       }, B({3, 0, 0xFF, 0xFF, 1, 0, 9, 0, 'C', 'C', 'o', 'l', 'l', 'I', 't', 'e', 'm', 5, 0, 0, 0, 0, 0, 2, 0})},
      {"CObList", [] {
         CCollItem item(5);
         CObList l;
         l.AddTail(&item);
         l.AddTail(&item);
         return Store(l);
       }, B({2, 0, 0xFF, 0xFF, 1, 0, 9, 0, 'C', 'C', 'o', 'l', 'l', 'I', 't', 'e', 'm', 5, 0, 0, 0, 2, 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.store(), c.expected) << c.name;
}

TEST(Collections, LoadingArraysReplacesAndListsAppend) {
  CDWordArray a;
  // The 99 must be gone after loading, whereas the list further down keeps "old" and gets "x"
  // behind it.
  a.Add(99);
  Load(B({2, 0, 1, 0, 0, 0, 2, 0, 0, 0}), a);
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 2u);

  CStringList l;
  l.AddTail(L"old");
  Load(B({1, 0, 0xFF, 0xFE, 0xFF, 1, 'x', 0}), l);
  EXPECT_EQ(ListValues(l), (std::vector<CString>{L"old", L"x"}));

  CObArray objects;
  Load(B({2, 0, 0xFF, 0xFF, 1, 0, 9, 0, 'C', 'C', 'o', 'l', 'l', 'I', 't', 'e', 'm', 5, 0, 0, 0, 2, 0}), objects);
  ASSERT_EQ(objects.GetSize(), 2);
  // The second entry is a reference to the first, so both must be the same pointer. The array does
  // not own it, hence the single delete below.
  EXPECT_EQ(objects[0], objects[1]);
  EXPECT_EQ(static_cast<CCollItem*>(objects[0])->m_value, 5);
  delete objects[0];

  CStringArray big;
  // 70000 is more than a 16-bit count can hold (65535), so this round trip needs the longer form
  // of the count. The last index, 69999, is odd and therefore holds "a".
  for (int i = 0; i < 70000; ++i) big.Add(i % 2 ? L"a" : L"");
  CStringArray back;
  Load(Store(big), back);
  ASSERT_EQ(back.GetSize(), 70000);
  EXPECT_EQ(back[69999], L"a");

  CArray<int> many;
  // Every value differs, so a block lost or shifted within these 40000 bytes would show in the
  // comparison.
  for (int i = 0; i < 10000; ++i) many.Add(i);
  CArray<int> manyBack;
  Load(Store(many), manyBack);
  EXPECT_EQ(Values(manyBack), Values(many));
}

TEST(Collections, PointerArraysCannotBeStored) {
  int x = 0;
  CPtrArray a;
  a.Add(&x);
  // A bare address means nothing in a file, so storing an element throws. An empty array has none
  // to refuse and still writes its count of zero.
  EXPECT_THROW(Store(a), CNotSupportedException);
  CPtrArray empty;
  EXPECT_EQ(Store(empty), B({0, 0}));
}

// ---- the owning array ------------------------------------------------------

// Counts the live objects, so that a double delete or a leak shows.
class COwnedItem : public CObject {
  DECLARE_SERIAL(COwnedItem)

 public:
  explicit COwnedItem(int v = 0) : m_value(v) { ++s_live; }
  // Copies must be counted too: the destructor lowers the count for each object, so an uncounted
  // copy would drive it below zero.
  COwnedItem(const COwnedItem& other) : CObject(other), m_value(other.m_value) { ++s_live; }
  ~COwnedItem() override { --s_live; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_value;
    else
      ar >> m_value;
  }
  int m_value;
  // Shared by all tests in the process, so each one that creates items has to bring it back to
  // zero.
  static int s_live;
};
int COwnedItem::s_live = 0;
IMPLEMENT_SERIAL(COwnedItem, CObject, 1)

namespace {

std::vector<int> OwnedValues(const COwningArray<COwnedItem>& a) {
  std::vector<int> out;
  // A null element shows as -1, so it stands out from the values used here.
  for (const COwnedItem* p : a) out.push_back(p ? p->m_value : -1);
  return out;
}

// count, the class record of COwnedItem and its value, then `rest`.
Bytes OwnedBytes(int count, std::initializer_list<int> rest) {
  // The count must fit in one byte, as its high byte is fixed at 0. The first object has the value
  // 5, and `rest` supplies whatever follows it.
  Bytes b = B({count, 0, 0xFF, 0xFF, 1, 0, 10, 0, 'C', 'O', 'w', 'n', 'e', 'd', 'I', 't', 'e', 'm', 5, 0, 0, 0});
  for (int v : rest) b.push_back(static_cast<BYTE>(v));
  return b;
}

}  // namespace

TEST(OwningArray, KeepsTheObjectArrayFormAndOwnsWhatItHolds) {
  {
    // The inner block ends the arrays' lives before the live count is checked.
    COwningArray<COwnedItem> a;
    a.Add(new COwnedItem(5));
    a.Add(new COwnedItem(7));
    // The plain array borrows the pointers and deletes nothing, so the items still have one owner.
    CObArray plain;
    plain.Add(a[0]);
    plain.Add(a[1]);
    const Bytes bytes = Store(a);
    EXPECT_EQ(bytes, Store(plain)) << "the same bytes as an object array";
    COwningArray<COwnedItem> back;
    // This item must be deleted when loading replaces the contents; otherwise the live count would
    // end at 1.
    back.Add(new COwnedItem(1));
    Load(bytes, back);
    EXPECT_EQ(OwnedValues(back), (std::vector<int>{5, 7})) << "loading replaces";
    COwningArray<COwnedItem> copy;
    copy.CopyFrom(a);
    // The copy must hold objects of its own, or both arrays would delete the same ones.
    EXPECT_NE(copy[0], a[0]);
    EXPECT_EQ(OwnedValues(copy), (std::vector<int>{5, 7}));
    copy.DeleteAt(0);
    EXPECT_EQ(OwnedValues(copy), (std::vector<int>{7}));
    // A null object is skipped.
    Load(OwnedBytes(2, {0, 0}), back);
    EXPECT_EQ(OwnedValues(back), (std::vector<int>{5}));
  }
  EXPECT_EQ(COwnedItem::s_live, 0);
}

TEST(OwningArray, AnObjectNamedTwiceIsDamageAndNothingIsOwnedTwice) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<int> kept;
  };
  // Every case announces two elements but supplies one usable object. The big form spells the
  // reference as 0xFF, 0x7F and then the index 2 in four bytes, so both spellings have to be
  // caught.
  const Case cases[] = {
      // The second element refers back to the first (object index 2).
      {"back_reference", OwnedBytes(2, {2, 0}), {5}},
      {"back_reference_in_the_big_form", OwnedBytes(2, {0xFF, 0x7F, 2, 0, 0, 0}), {5}},
      {"back_reference_to_the_class", OwnedBytes(2, {1, 0}), {5}},
      {"cut_after_the_first", OwnedBytes(2, {}), {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      COwningArray<COwnedItem> a;
      try {
        Load(c.bytes, a);
        ADD_FAILURE() << "loaded";
      } catch (CArchiveException& e) {
        // The exact cause is left open because the cases fail in different ways: some repeat an
        // index, another runs out of bytes.
        EXPECT_NE(e.m_cause, CArchiveException::none);
      }
      EXPECT_EQ(OwnedValues(a), c.kept) << "what was read before stays, owned once";
    }
    EXPECT_EQ(COwnedItem::s_live, 0);
  }
  // A plain object array, which owns nothing, still takes the reference.
  CObArray plain;
  // These are the bytes of the first case above. Here they load as one object in two slots, so it
  // is deleted once.
  Load(OwnedBytes(2, {2, 0}), plain);
  ASSERT_EQ(plain.GetSize(), 2);
  EXPECT_EQ(plain[0], plain[1]);
  delete plain[0];
}

TEST(Archive, ReadOwnedObjectRefusesAnObjectReadBefore) {
  // An object, then a reference to it; then the null tag.
  const Bytes bytes = B({0xFF, 0xFF, 1, 0, 10, 0, 'C', 'O', 'w', 'n', 'e', 'd', 'I', 't', 'e', 'm', 5, 0, 0, 0, 2, 0, 0, 0});
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  // The caller takes ownership here, so the object is freed even if a later check ends the test
  // early.
  std::unique_ptr<CObject> first(ar.ReadOwnedObject(RUNTIME_CLASS(COwnedItem)));
  ASSERT_NE(first, nullptr);
  try {
    // The reference 2, 0 names the object that `first` already owns. Handing it out again would
    // lead to a double delete.
    ar.ReadOwnedObject(RUNTIME_CLASS(COwnedItem));
    ADD_FAILURE() << "a second owner was handed the object";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
  // The refused reference has been consumed, so the archive can go on to the null tag, which gives
  // a null pointer and not an exception.
  EXPECT_EQ(ar.ReadOwnedObject(RUNTIME_CLASS(COwnedItem)), nullptr);
}
