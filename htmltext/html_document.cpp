#include "htmltext/html_document.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/thread_time_limit.h"
#include "core/transfer_decoding.h"
#include "htmltext/html_text_scanner.h"
#include "mailbase/kept_mappings.h"
#include "platform/codepage.h"

namespace {

// Room for a text of about that many bytes; a text of megabytes takes
// large pages (see AdviseLargePages).
void ReserveText(std::string& out, size_t bytes) {
  out.reserve(bytes);
  AdviseLargePages(out.data(), out.capacity());
}

// --- tag tables -------------------------------------------------------------

// A fixed set of names, searched by halves (the scans ask for every tag).
class NameSet {
 public:
  NameSet(std::initializer_list<std::string_view> names) : m_names(names) { std::sort(m_names.begin(), m_names.end()); }
  bool Has(std::string_view name) const { return std::binary_search(m_names.begin(), m_names.end(), name); }

 private:
  std::vector<std::string_view> m_names;
};

bool IsVoidElement(std::string_view n) {
  static const NameSet names{"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                    "input", "keygen", "link", "menuitem", "meta", "param", "source", "track", "wbr"};
  return names.Has(n);
}

bool IsFormattingElement(std::string_view n) {
  static const NameSet names{"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};
  return names.Has(n);
}

// Elements that the engine closes by itself when the next one of their
// kind (or a block) starts; they cannot pile up into depth on their own.
bool IsSelfClosingByKind(std::string_view n) {
  static const NameSet names{"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot", "rb",
                    "rt", "rtc", "rp", "colgroup", "caption"};
  return names.Has(n);
}

// Elements whose content is text up to their own end tag.
bool IsRawTextElement(std::string_view n) {
  static const NameSet names{"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};
  return names.Has(n);
}

bool IsAsciiAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsTagSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Case-insensitive search of an ASCII needle (given in lower case).
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty()) return from;
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && LowerAscii(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// The next '<' at or after from, or npos. Tags mostly follow each other
// with nothing between, so the first byte is told before the walk.
size_t FindTagOpen(std::string_view html, size_t from) {
  if (from < html.size() && html[from] == '<') return from;
  const size_t lt = FindFirstByteOf(html, from, "<");
  return lt < html.size() ? lt : std::string_view::npos;
}

size_t ScanStartTagEnd(std::string_view html, size_t pos, bool& selfClosing, bool* pTerminated = nullptr,
                       bool* pHidden = nullptr) {
  return ScanHtmlTagEnd(html, pos, selfClosing, pTerminated, pHidden);
}

// lower: text with its ASCII capitals lowered, as tag names are compared.
void LowerAsciiInto(std::string_view text, std::string& lower) {
  lower.assign(text);
  for (char& c : lower) c = LowerAscii(c);
}

// A tag name's bytes in lower case, and kNameEnd for those that end one:
// the name walk of the nesting caps takes a byte in one lookup.
constexpr unsigned kNameEnd = 0x100;
constexpr std::array<uint16_t, 256> kNameBytes = [] {
  std::array<uint16_t, 256> bytes{};
  for (unsigned c = 0; c < 256; ++c) {
    bytes[c] = static_cast<uint16_t>(kEndsTagName[c] ? kNameEnd : c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return bytes;
}();

// Elements whose attributes neither the engine's tree building nor the
// rendered text reads (only "hidden" is): the text path hands them to the
// engine bare, which spares it most of its blocks on a large mail. Not
// here: input (its type decides where it goes in a table), font (its
// colour, face and size end foreign content), the MathML and SVG
// elements (an encoding makes an integration point).
bool IsAttributeFreeElement(std::string_view n) {
  static const NameSet names{"a",     "abbr",  "address", "b",     "big",   "blockquote", "body",  "br",    "caption",
                    "center", "cite", "code",    "col",   "colgroup", "dd",      "del",   "dfn",   "div",
                    "dl",    "dt",    "em",      "form",  "h1",    "h2",         "h3",    "h4",    "h5",
                    "h6",    "hr",    "html",    "i",     "ins",   "kbd",        "label", "li",    "meta",
                    "nobr",  "ol",    "p",       "pre",   "q",     "s",          "samp",  "small", "span",
                    "strike", "strong", "sub",   "sup",   "table", "tbody",      "td",    "tfoot", "th",
                    "thead", "tr",    "tt",      "u",     "ul",    "var",        "wbr"};
  return names.Has(n);
}

// --- the engine's tracked allocator -----------------------------------------

// The engine makes millions of small blocks (nodes, attributes, short
// strings, vectors) for a large mail. They are cut from large chunks with
// one word in front of each (its size class), and a freed one waits in its
// class's list for the next request of that class; a block above the
// largest class is a malloc of its own, linked for the release. So a
// block costs its size rounded to eight bytes plus one word, not a malloc
// with a tracking header of its own. The chunks grow from a small first
// one, each twice the last up to the largest: a short mail (most of them)
// touches a few pages, not a large block mapped and unmapped per parse.
constexpr size_t kSmallBlockStep = 8;
constexpr size_t kSmallBlockMax = 1024;
constexpr size_t kSmallClasses = kSmallBlockMax / kSmallBlockStep;
constexpr size_t kFirstChunkBytes = 16u << 10;
constexpr size_t kChunkBytes = 1u << 20;
static_assert(kFirstChunkBytes >= sizeof(std::max_align_t) + sizeof(size_t) + kSmallBlockMax);

struct alignas(std::max_align_t) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  size_t size;
};

// The word in front of every block: its size class, or 0 for a block of
// its own (a BlockHeader stands before the word then).
using BlockTag = size_t;

struct FreeBlock {
  FreeBlock* next;
};

struct Chunk {
  Chunk* next;
};

// Every block the engine holds, so that an abandoned parse can be freed as
// a whole; with a budget on the live bytes and the thread's CPU time.
struct ParseArena {
  BlockHeader head{&head, &head, 0};
  Chunk* chunks = nullptr;
  size_t nextChunkBytes = kFirstChunkBytes;
  char* cursor = nullptr;
  char* limit = nullptr;
  FreeBlock* freeLists[kSmallClasses + 1] = {};
  size_t live = 0;
  size_t budget = 0;
  unsigned calls = 0;
  CThreadTimeLimit cpu;
  int failure = 0;  // 1 memory budget, 2 CPU budget, 3 no memory
  std::jmp_buf jump;
};

// Leaves the engine for RunEngine's setjmp. Only engine (C) frames lie
// between, so no destructor is skipped.
[[noreturn]] void Abandon(ParseArena* arena, int failure) {
  arena->failure = failure;
  std::longjmp(arena->jump, 1);
}

void* AllocateOwnBlock(ParseArena* arena, size_t size) {
  auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + sizeof(BlockTag) + size));
  if (!block) Abandon(arena, 3);
  block->size = size;
  block->prev = &arena->head;
  block->next = arena->head.next;
  arena->head.next->prev = block;
  arena->head.next = block;
  auto* tag = reinterpret_cast<BlockTag*>(block + 1);
  *tag = 0;
  return tag + 1;
}

void* AllocateSmallBlock(ParseArena* arena, size_t cls) {
  if (FreeBlock* reused = arena->freeLists[cls]) {
    arena->freeLists[cls] = reused->next;
    return reused;
  }
  const size_t need = sizeof(BlockTag) + cls * kSmallBlockStep;
  if (static_cast<size_t>(arena->limit - arena->cursor) < need) {
    const size_t bytes = arena->nextChunkBytes;
    auto* chunk = static_cast<Chunk*>(std::malloc(bytes));
    if (!chunk) Abandon(arena, 3);
    chunk->next = arena->chunks;
    arena->chunks = chunk;
    arena->cursor = reinterpret_cast<char*>(chunk) + sizeof(std::max_align_t);
    arena->limit = reinterpret_cast<char*>(chunk) + bytes;
    arena->nextChunkBytes = std::min(bytes * 2, kChunkBytes);
  }
  auto* tag = reinterpret_cast<BlockTag*>(arena->cursor);
  *tag = cls;
  arena->cursor += need;
  return tag + 1;
}

void* ArenaAllocate(void* userdata, size_t size) {
  auto* arena = static_cast<ParseArena*>(userdata);
  const size_t cls = size == 0 ? 1 : (size + kSmallBlockStep - 1) / kSmallBlockStep;
  const size_t charged = cls <= kSmallClasses ? cls * kSmallBlockStep : size;
  if (charged > arena->budget || arena->live > arena->budget - charged) Abandon(arena, 1);
  if ((++arena->calls & 1023u) == 0 && arena->cpu.CheckOver()) Abandon(arena, 2);
  void* p = cls <= kSmallClasses ? AllocateSmallBlock(arena, cls) : AllocateOwnBlock(arena, size);
  arena->live += charged;
  return p;
}

void ArenaFree(void* userdata, void* ptr) {
  if (!ptr) return;
  auto* arena = static_cast<ParseArena*>(userdata);
  BlockTag* tag = static_cast<BlockTag*>(ptr) - 1;
  if (*tag != 0) {
    const size_t cls = *tag;
    arena->live -= cls * kSmallBlockStep;
    auto* block = static_cast<FreeBlock*>(ptr);
    block->next = arena->freeLists[cls];
    arena->freeLists[cls] = block;
    return;
  }
  BlockHeader* block = reinterpret_cast<BlockHeader*>(tag) - 1;
  block->prev->next = block->next;
  block->next->prev = block->prev;
  arena->live -= block->size;
  std::free(block);
}

void ArenaReleaseAll(ParseArena& arena) {
  BlockHeader* b = arena.head.next;
  while (b != &arena.head) {
    BlockHeader* next = b->next;
    std::free(b);
    b = next;
  }
  arena.head.next = arena.head.prev = &arena.head;
  while (arena.chunks) {
    Chunk* next = arena.chunks->next;
    std::free(arena.chunks);
    arena.chunks = next;
  }
  arena.cursor = arena.limit = nullptr;
  arena.nextChunkBytes = kFirstChunkBytes;
  std::fill(std::begin(arena.freeLists), std::end(arena.freeLists), nullptr);
  arena.live = 0;
}

GumboOutput* RunGumbo(ParseArena* arena, const GumboOptions* options, const char* data, size_t size) {
  if (setjmp(arena->jump) != 0) return nullptr;
  return gumbo_parse_with_options(options, data, size);
}

// --- gumbo's tree into ours ---------------------------------------------------

void ElementName(const GumboElement& element, std::string& name) {
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(element.tag);
  } else {
    GumboStringPiece piece = element.original_tag;
    // gumbo starts the text of a tag that follows an empty end tag ("</>",
    // which it ignores) at that end tag: the name is read after it.
    while (piece.data && piece.length > 3 && std::string_view(piece.data, 3) == "</>") {
      piece.data += 3;
      piece.length -= 3;
    }
    const char* const tagEnd = piece.data ? piece.data + piece.length : nullptr;
    gumbo_tag_from_original_text(&piece);
    // gumbo cuts the name at a vertical tab too, which the tokenizer keeps
    // in it: "<style\v>" is an unknown element, not a style sheet.
    if (piece.data) {
      while (piece.data + piece.length < tagEnd &&
             !kEndsTagName[static_cast<unsigned char>(piece.data[piece.length])]) {
        ++piece.length;
      }
    }
    name.assign(piece.data ? piece.data : "", piece.data ? piece.length : 0);
  }
  for (char& c : name) c = LowerAscii(c);
}

std::string ElementName(const GumboElement& element) {
  std::string name;
  ElementName(element, name);
  return name;
}

// A NUL-terminated name equals a lower-case ASCII one, any case.
bool EqualsLowerAscii(const char* name, std::string_view lower) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i >= lower.size() || LowerAscii(name[i]) != lower[i]) return false;
  }
  return i == lower.size();
}

// Utf8ToWide into a reused buffer.
void Utf8ToWideInto(std::string_view bytes, std::wstring& out) {
  out = Utf8ToWide(bytes);
}

const GumboVector* ChildrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
  return nullptr;
}

// Elements below kMaxHtmlTreeDepth are unwrapped (counted in *pUnwrapped):
// their children take their place, so the text stays; the text of a
// raw-text element (a style, a script) would show as words and goes.
std::unique_ptr<CHtmlNode> ConvertTree(const GumboNode* root, int* pUnwrapped) {
  auto top = std::make_unique<CHtmlNode>();
  top->kind = CHtmlNode::Kind::Document;
  struct Item {
    const GumboNode* source;
    CHtmlNode* target;
    int depth;  // the target's
  };
  std::vector<Item> work;
  work.push_back({root, top.get(), 0});
  std::vector<std::pair<const GumboVector*, unsigned>> runs;
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    CHtmlNode* const target = item.target;
    const GumboVector* children = ChildrenOf(item.source);
    if (!children) continue;
    std::vector<Item> elements;
    runs.assign(1, {children, 0u});
    while (!runs.empty()) {
      if (runs.back().second >= runs.back().first->length) {
        runs.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(runs.back().first->data[runs.back().second++]);
      if ((child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) &&
          item.depth >= kMaxHtmlTreeDepth) {
        ++*pUnwrapped;
        if (!IsRawTextElement(ElementName(child->v.element))) runs.emplace_back(ChildrenOf(child), 0u);
        continue;
      }
      auto node = std::make_unique<CHtmlNode>();
      node->parent = target;
      switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          node->kind = CHtmlNode::Kind::Element;
          node->tag = ElementName(child->v.element);
          node->foreign = child->v.element.tag_namespace != GUMBO_NAMESPACE_HTML;
          const GumboVector& attrs = child->v.element.attributes;
          for (unsigned a = 0; a < attrs.length; ++a) {
            const auto* attr = static_cast<const GumboAttribute*>(attrs.data[a]);
            std::string name = attr->name ? attr->name : "";
            for (char& c : name) c = LowerAscii(c);
            // Foreign attributes keep their prefix, as a browser's tree
            // names them: "xlink:href" is not "href".
            switch (attr->attr_namespace) {
              case GUMBO_ATTR_NAMESPACE_XLINK: name.insert(0, "xlink:"); break;
              case GUMBO_ATTR_NAMESPACE_XML: name.insert(0, "xml:"); break;
              case GUMBO_ATTR_NAMESPACE_XMLNS:
                if (name != "xmlns") name.insert(0, "xmlns:");
                break;
              default: break;
            }
            node->attributes.emplace_back(std::move(name), Utf8ToWide(attr->value ? attr->value : ""));
          }
          elements.push_back({child, node.get(), item.depth + 1});
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          node->kind = CHtmlNode::Kind::Text;
          node->text = Utf8ToWide(child->v.text.text ? child->v.text.text : "");
          break;
        case GUMBO_NODE_COMMENT:
          node->kind = CHtmlNode::Kind::Comment;
          node->text = Utf8ToWide(child->v.text.text ? child->v.text.text : "");
          break;
        default:
          continue;
      }
      target->children.push_back(std::move(node));
    }
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) work.push_back(*it);
  }
  return top;
}

// --- rendered text --------------------------------------------------------------

bool IsNotRenderedTag(std::string_view tag) { return IsHtmlNotRenderedElement(tag); }
bool IsBlockElement(std::string_view n) { return IsHtmlBlockElement(n); }
bool IsPreformatted(std::string_view n) { return IsHtmlPreformattedElement(n); }
bool IsCollapsibleSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

using CRenderedText = CHtmlRenderedText;

// The two trees the rendered text is read from: ours and the engine's.
// Each gives a node's kind, its element name, whether it carries the
// "hidden" attribute, its children in order, and appends its text.
enum class RenderKind { Element, Text, Other };

struct OwnTree {
  using Node = CHtmlNode;
  static RenderKind Kind(const Node& n) {
    if (n.kind == CHtmlNode::Kind::Element) return RenderKind::Element;
    return n.kind == CHtmlNode::Kind::Text ? RenderKind::Text : RenderKind::Other;
  }
  static std::string_view Tag(const Node& n, std::string&) { return n.tag; }
  static bool IsHidden(const Node& n) { return n.GetAttribute("hidden") != nullptr; }
  template <typename Fn>
  static void ForEachChildReversed(const Node& n, Fn&& fn) {
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) fn(it->get());
  }
  static void AppendText(const Node& n, CRenderedText& text, bool preformatted, std::wstring&) {
    text.Text(n.text, preformatted);
  }
};

// The engine's nodes as ConvertTree would have turned them into ours:
// elements and templates are elements, text, CDATA and white space are
// text, anything else is passed over.
struct GumboTree {
  using Node = GumboNode;
  static RenderKind Kind(const Node& n) {
    switch (n.type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        return RenderKind::Element;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        return RenderKind::Text;
      default:
        return RenderKind::Other;
    }
  }
  static std::string_view Tag(const Node& n, std::string& buffer) {
    ElementName(n.v.element, buffer);
    return buffer;
  }
  static bool IsHidden(const Node& n) {
    const GumboVector& attrs = n.v.element.attributes;
    for (unsigned a = 0; a < attrs.length; ++a) {
      const auto* attr = static_cast<const GumboAttribute*>(attrs.data[a]);
      if (attr->name && EqualsLowerAscii(attr->name, "hidden")) return true;
    }
    return false;
  }
  template <typename Fn>
  static void ForEachChildReversed(const Node& n, Fn&& fn) {
    const GumboVector* children = nullptr;
    if (n.type == GUMBO_NODE_DOCUMENT) {
      children = &n.v.document.children;
    } else if (n.type == GUMBO_NODE_ELEMENT || n.type == GUMBO_NODE_TEMPLATE) {
      children = &n.v.element.children;
    }
    if (!children) return;
    for (unsigned i = children->length; i-- > 0;) {
      const auto* child = static_cast<const GumboNode*>(children->data[i]);
      if (Kind(*child) != RenderKind::Other) fn(child);
    }
  }
  static void AppendText(const Node& n, CRenderedText& text, bool preformatted, std::wstring& buffer) {
    Utf8ToWideInto(n.v.text.text ? std::string_view(n.v.text.text) : std::string_view(), buffer);
    text.Text(buffer, preformatted);
  }
};

// The body element of the engine's document, as CHtmlDocument::GetBody
// finds it in ours.
const GumboNode* GumboBody(const GumboNode* document) {
  const GumboVector& top = document->v.document.children;
  std::string name;
  for (unsigned i = 0; i < top.length; ++i) {
    const auto* html = static_cast<const GumboNode*>(top.data[i]);
    if (GumboTree::Kind(*html) != RenderKind::Element || GumboTree::Tag(*html, name) != "html") continue;
    const GumboVector& children = html->v.element.children;
    for (unsigned k = 0; k < children.length; ++k) {
      const auto* child = static_cast<const GumboNode*>(children.data[k]);
      if (GumboTree::Kind(*child) != RenderKind::Element) continue;
      const std::string_view tag = GumboTree::Tag(*child, name);
      if (tag == "body" || tag == "frameset") return child;
    }
  }
  return nullptr;
}

// Appends the rendered text of element's content to text, up to (not
// including) the node stop when it is met; true when it was.
template <typename Tree>
bool RenderInnerTextInto(const typename Tree::Node& element, CRenderedText& text, const typename Tree::Node* stop) {
  using Node = typename Tree::Node;
  struct Step {
    const Node* node;
    bool exit;
  };
  std::vector<Step> work;
  std::string tagBuffer;
  std::wstring textBuffer;
  int preformatted = 0;
  Tree::ForEachChildReversed(element, [&work](const Node* c) { work.push_back({c, false}); });
  while (!work.empty()) {
    const Step step = work.back();
    work.pop_back();
    const Node& node = *step.node;
    if (&node == stop) return true;
    const RenderKind kind = Tree::Kind(node);
    if (kind == RenderKind::Text) {
      Tree::AppendText(node, text, preformatted > 0, textBuffer);
      continue;
    }
    if (kind != RenderKind::Element) continue;
    const std::string_view tag = Tree::Tag(node, tagBuffer);
    const int breaks = tag == "p" ? 2 : (IsBlockElement(tag) ? 1 : 0);
    if (step.exit) {
      if (breaks > 0) text.Break(breaks);
      if (IsPreformatted(tag)) --preformatted;
      continue;
    }
    if (IsNotRenderedTag(tag) || Tree::IsHidden(node)) continue;
    if (tag == "br") {
      text.Literal(L'\n');
      continue;
    }
    if (breaks > 0) text.Break(breaks);
    if (IsPreformatted(tag)) ++preformatted;
    work.push_back({&node, true});
    Tree::ForEachChildReversed(node, [&work](const Node* c) { work.push_back({c, false}); });
  }
  return false;
}

template <typename Tree>
std::wstring RenderInnerText(const typename Tree::Node& element) {
  CRenderedText text;
  RenderInnerTextInto<Tree>(element, text, nullptr);
  return WideOfStoredUnits(text.out);
}

// --- reading in runs of rows ---------------------------------------------------

const GumboNode* ChildAt(const GumboVector& children, unsigned i) {
  return static_cast<const GumboNode*>(children.data[i]);
}

// The element made from the start tag at tag (a pointer into the engine's
// input), which its original text starts with.
bool MadeFromTagAt(const GumboNode* node, const char* tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.original_tag.data == tag &&
         node->v.element.original_tag.length > 0;
}

bool IsWhitespaceOrComment(const GumboNode* node) {
  if (node->type == GUMBO_NODE_COMMENT) return true;
  if (node->type != GUMBO_NODE_WHITESPACE && node->type != GUMBO_NODE_TEXT) return false;
  for (const char* c = node->v.text.text; c && *c; ++c) {
    if (!IsTagSpace(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// What one run's tree must show. The first table (made from tableTag) is
// a child of body, not hidden. In the first run (allowBefore) anything may
// stand before it (what the rows of that run moved out of the table, as
// the whole document has it too); in the others only white space and
// comments may, so that nothing of their rows was moved out in front of
// the table (the whole document would have it before every row). The row
// made from rowTag (the next run's first row), when given, is a child of
// a tbody (not hidden) of a table (not hidden) that is a child of body, so
// that the engine stood in that table's body with nothing else open when
// it met that row, as the next run's reading of the head and the table
// start tag leaves it. *pRow receives that row, *pBefore whether more than
// white space stood before the first table. With nothingAfter, only white
// space and comments may follow the first table in body.
bool RunHoldsTogether(const GumboNode* body, const char* tableTag, const char* rowTag, bool allowBefore,
                      bool nothingAfter, const GumboNode** pRow, bool* pBefore) {
  *pRow = nullptr;
  *pBefore = false;
  const GumboVector& children = body->v.element.children;
  unsigned i = 0;
  for (; i < children.length && !MadeFromTagAt(ChildAt(children, i), tableTag); ++i) {
    if (!IsWhitespaceOrComment(ChildAt(children, i))) *pBefore = true;
  }
  if (i >= children.length || (*pBefore && !allowBefore) || GumboTree::IsHidden(*ChildAt(children, i))) return false;
  if (nothingAfter) {
    for (unsigned k = i + 1; k < children.length; ++k) {
      if (!IsWhitespaceOrComment(ChildAt(children, k))) return false;
    }
  }
  if (!rowTag) return true;
  auto isHtml = [](const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && !GumboTree::IsHidden(*node);
  };
  // The row is near the end of the run: look from the back.
  for (unsigned t = children.length; t-- > i;) {
    const GumboNode* table = ChildAt(children, t);
    if (!isHtml(table, GUMBO_TAG_TABLE)) continue;
    const GumboVector& sections = table->v.element.children;
    for (unsigned s = sections.length; s-- > 0;) {
      const GumboNode* section = ChildAt(sections, s);
      if (!isHtml(section, GUMBO_TAG_TBODY)) continue;
      const GumboVector& rows = section->v.element.children;
      for (unsigned r = rows.length; r-- > 0;) {
        if (MadeFromTagAt(ChildAt(rows, r), rowTag)) {
          *pRow = ChildAt(rows, r);
          return true;
        }
      }
    }
    return false;  // the row can only be in the last table
  }
  return false;
}

}  // namespace

CHtmlNode::~CHtmlNode() {
  std::vector<std::unique_ptr<CHtmlNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<CHtmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children) pending.push_back(std::move(child));
    node->children.clear();
  }
}

const std::wstring* CHtmlNode::GetAttribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string CHtmlDocument::CapNesting(std::string_view html, int* pDropped) {
  return CapNestingOf(html, pDropped, false, nullptr, false);
}

std::string CHtmlDocument::CapNestingForPage(std::string_view html, int* pDropped) {
  return CapNestingOf(html, pDropped, false, nullptr, false, true);
}

// With bareTags, the start tags of IsAttributeFreeElement lose their
// attributes ("hidden" stays). That is only sound where this scan reads
// the markup as the engine's tokenizer does, so at the first construct
// where the two could part (a comment that ends early, CDATA, a bogus end
// tag, an end tag whose quotes hide a '>', a raw-text block whose end is
// no true end tag or that may stand in foreign content) the rest of the
// markup goes as it is.
std::string CHtmlDocument::CapNestingOf(std::string_view html, int* pDropped, bool bareTags, CapNotes* notes,
                                        bool lazyCopy, bool pageCaps) {
  return CapNestingCore(html, nullptr, pDropped, bareTags, notes, lazyCopy, nullptr, nullptr, pageCaps);
}

void CHtmlDocument::LeftOut::Append(std::string_view tag) {
  // Appending within the capacity moves nothing: the markup being read
  // and written in place stays where it is.
  if (room && bytes.empty() && tag.size() <= room->capacity() - room->size()) {
    room->append(tag);
    return;
  }
  bytes.append(tag);
}

size_t CHtmlDocument::CapNestingInPlace(std::string& html, int* pDropped, CapNotes* notes, LeftOut* leftOut) {
  leftOut->clear();
  const size_t n = html.size();
  leftOut->room = &html;
  leftOut->roomFrom = n;
  size_t written = n;
  CapNestingCore(std::string_view(html.data(), n), html.data(), pDropped, false, notes, false, leftOut, &written);
  return written;
}

std::string CHtmlDocument::RestoreLeftOut(std::string_view capped, const LeftOut& leftOut) {
  const std::string_view inRoom = leftOut.InRoom();
  std::string html;
  html.reserve(capped.size() + inRoom.size() + leftOut.bytes.size());
  size_t at = 0;
  size_t from = 0;  // in the bytes in the room, then in the others
  for (const auto& [offset, length] : leftOut.spans) {
    html.append(capped.substr(at, offset - at));
    if (from < inRoom.size()) {
      html.append(inRoom.substr(from, length));
    } else {
      html.append(leftOut.bytes, from - inRoom.size(), length);
    }
    from += length;
    at = offset;
  }
  html.append(capped.substr(at));
  return html;
}

// inPlace (html's own bytes, full tags only): the result is written over
// the markup as it is read (the write position never passes the read
// position) and *pWritten receives its size; nothing is returned.
// leftOut, when given, receives each tag left out with its offset in the
// result.
// pageCaps (a page built for display; the text keeps the caps it always
// had, which its stored results depend on): a cell or row boundary closes
// what was opened in the cell, as the engine closes it, and a link closes
// the link still open; past the nesting limit only containers without
// meaning are left out, links and table structure for kMaxHtmlKeptNesting
// levels more.
std::string CHtmlDocument::CapNestingCore(std::string_view html, char* inPlace, int* pDropped, bool bareTags,
                                          CapNotes* notes, bool lazyCopy, LeftOut* leftOut, size_t* pWritten,
                                          bool pageCaps) {
  // Whether this scan still reads the markup as the tokenizer does. Only
  // the bare tags and the row starts ask; in place (full tags, for the
  // text scanner, which finds its own rows) neither is made, and the
  // checks are not run at all.
  bool sync = inPlace == nullptr;
  bool sawForeign = false;
  bool formOpen = false;
  int tablesOpen = 0;
  CapNotes unused;
  CapNotes& note = notes ? *notes : unused;
  note = CapNotes();
  // Each distinct element name gets a small number the first time it is
  // met, with what the element lists say of it: the stack, the counts of
  // open entries and of start tags left out are kept by number, so no
  // name is compared again after its lookup.
  // The few names the scan treats apart have bits of their own too, so
  // that no tag's name is compared as text.
  enum : uint16_t {
    kVoid = 1,
    kFormatting = 2,
    kClosedByKind = 4,
    kRawText = 8,
    kAttributeFree = 16,
    kForeignRoot = 32,  // svg, math
    kTable = 64,
    kForm = 128,
    kIsIndex = 256,
    kRow = 512,        // tr
    kMarker = 1024,    // object, applet, marquee
    kPlainText = 2048,
    kTablePart = 4096,  // what a cell or row boundary is made of
    kLink = 8192        // a
  };
  struct NameInfo {
    uint16_t kinds = 0;
    uint32_t open = 0;  // entries of this name on the stack
    int dropped = 0;    // start tags left out and not yet closed
  };
  std::vector<NameInfo> names;
  auto addName = [&names](std::string_view name) -> uint32_t {
    NameInfo info;
    info.kinds = static_cast<uint16_t>(
        (IsVoidElement(name) ? kVoid : 0) | (IsFormattingElement(name) ? kFormatting : 0) |
        (IsSelfClosingByKind(name) ? kClosedByKind : 0) | (IsRawTextElement(name) ? kRawText : 0) |
        (IsAttributeFreeElement(name) ? kAttributeFree : 0) | (name == "svg" || name == "math" ? kForeignRoot : 0) |
        (name == "table" ? kTable : 0) | (name == "form" ? kForm : 0) | (name == "isindex" ? kIsIndex : 0) |
        (name == "tr" ? kRow : 0) | (name == "object" || name == "applet" || name == "marquee" ? kMarker : 0) |
        (name == "plaintext" ? kPlainText : 0) |
        (name == "td" || name == "th" || name == "tr" || name == "tbody" || name == "thead" || name == "tfoot" ||
                 name == "caption" || name == "colgroup" || name == "col"
             ? kTablePart
             : 0) |
        (name == "a" ? kLink : 0));
    names.push_back(info);
    return static_cast<uint32_t>(names.size() - 1);
  };
  // Names of up to seven bytes (nearly all) are found by a key of their
  // bytes and length, the rest by their text.
  struct ShortSlot {
    uint64_t key = 0;  // 0: free (a key holds its length, never 0)
    uint32_t id = 0;
  };
  std::vector<ShortSlot> shortIds(256);
  size_t shortCount = 0;
  // A new name (a few dozen in a mail) takes its slot here.
  auto addShortId = [&](uint64_t key, std::string_view rawName) -> uint32_t {
    for (;;) {
      const size_t mask = shortIds.size() - 1;
      for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 40;; ++i) {
        ShortSlot& slot = shortIds[i & mask];
        if (slot.key == key) return slot.id;
        if (slot.key != 0) continue;
        if (2 * (shortCount + 1) > shortIds.size()) break;  // grow first
        slot.key = key;
        std::string name;
        LowerAsciiInto(rawName, name);
        slot.id = addName(name);
        ++shortCount;
        return slot.id;
      }
      std::vector<ShortSlot> grown(shortIds.size() * 2);
      for (const ShortSlot& old : shortIds) {
        if (old.key == 0) continue;
        for (size_t i = (old.key * 0x9E3779B97F4A7C15ull) >> 40;; ++i) {
          ShortSlot& slot = grown[i & (grown.size() - 1)];
          if (slot.key != 0) continue;
          slot = old;
          break;
        }
      }
      shortIds.swap(grown);
    }
  };
  // A name met before, nearly always at the first slot looked at.
  auto shortIdOf = [&](uint64_t key, std::string_view rawName) -> uint32_t {
    const size_t mask = shortIds.size() - 1;
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 40;; ++i) {
      const ShortSlot& slot = shortIds[i & mask];
      if (slot.key == key) return slot.id;
      if (slot.key == 0) return addShortId(key, rawName);
    }
  };
  std::unordered_map<std::string, uint32_t> longIds;
  auto longIdOf = [&](const std::string& name) -> uint32_t {
    const auto found = longIds.find(name);
    if (found != longIds.end()) return found->second;
    const uint32_t id = addName(name);
    longIds.emplace(name, id);
    return id;
  };
  std::vector<uint32_t> stack;  // the open elements' name numbers
  int openFormatting = 0;
  int foreign = 0;
  int droppedTotal = 0;
  int droppedTables = 0;  // pageCaps: table start tags left out and not yet closed
  auto popFrom = [&](size_t k) {
    for (size_t j = k; j < stack.size(); ++j) {
      NameInfo& popped = names[stack[j]];
      if (popped.kinds & kFormatting) --openFormatting;
      if (popped.kinds & kForeignRoot) --foreign;
      if (popped.kinds & kTable) --tablesOpen;
      --popped.open;
    }
    stack.resize(k);
  };
  // pageCaps: what was opened inside the innermost open table's current
  // cell is closed (nothing when no table is open).
  auto closeCell = [&]() {
    if (tablesOpen <= 0 || foreign > 0) return;
    for (size_t k = stack.size(); k-- > 0;) {
      if (names[stack[k]].kinds & kTable) {
        popFrom(k + 1);
        return;
      }
    }
  };
  // lazyCopy (with the full tags only): nothing is written before the
  // first start tag left out, since up to there the markup is written as
  // it came; then it is written from the start, and an empty result means
  // the markup as it came. The offsets are those of the markup written.
  // In place, the result is the markup without the tags left out, so the
  // pieces are not written one by one: the run read since the last tag
  // left out is moved down in one go when the next one is left out or the
  // scan ends (each move goes only over bytes already read).
  struct Sink {
    std::string text;
    size_t length = 0;  // what was written (in place: moved down) so far
    bool keep = true;
    char* base = nullptr;  // in place
    size_t runFrom = 0;    // in place: where the run not yet moved starts
    // Called for every piece: inlined, with the copy out of the way, as
    // the scan is too large for the compiler to inline it by itself.
    [[gnu::always_inline]] void append(std::string_view v) {
      if (base) return;
      if (keep) Copy(v);
      length += v.size();
    }
    void Copy(std::string_view v) { text.append(v); }
    // The markup's bytes from..to are left out, all before them written;
    // returns their offset in the result.
    size_t LeaveOut(size_t from, size_t to) {
      if (base) {
        MoveRun(from);
        runFrom = to;
      }
      return length;
    }
    // In place: the run up to the offset to moved down to its place.
    void MoveRun(size_t to) {
      if (runFrom != length) std::memmove(base + length, base + runFrom, to - runFrom);
      length += to - runFrom;
    }
    // The result's size so far; not in place, where only LeaveOut tells
    // it (the row and table starts it would mark are not noted there).
    size_t size() const { return length; }
  } out;
  out.base = inPlace;
  out.keep = !inPlace && !(lazyCopy && !bareTags);
  if (out.keep) out.text.reserve(html.size());
  auto leaveOut = [leftOut, &out, html](size_t from, size_t to) {
    const size_t at = out.LeaveOut(from, to);
    if (!leftOut) return;
    leftOut->spans.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(to - from));
    leftOut->Append(std::string_view(html.data() + from, to - from));
  };
  const size_t n = html.size();
  size_t pos = 0;
  size_t textChars = 0;  // kept here, not in the notes, while the scan runs
  std::string longName;  // a long name in lower case, or a raw-text element's
  std::string bare;  // a bare start tag (one string for all: most tags make none)
  while (pos < n) {
    const size_t lt = FindTagOpen(html, pos);
    const std::string_view text(html.data() + pos, (lt == std::string_view::npos ? n : lt) - pos);
    // Counted before the text is written (in place it may move).
    // A run of white space counts once: it collapses to at most a blank.
    // The count only sizes the text's buffer, so every byte up to the
    // blank is taken for white space (the other control bytes are rare in
    // text), which one test finds in a word. In place (the scanner's road)
    // the bytes are taken whole: a little more room than the text needs,
    // whose pages are only taken as the text is written.
    if (inPlace) {
      textChars += text.size();
    } else {
      // Bit 0: white space, bit 1: the first byte of a character.
      static constexpr std::array<uint8_t, 256> kByteKinds = [] {
        std::array<uint8_t, 256> kinds{};
        for (int c = 0; c < 256; ++c) {
          kinds[c] = static_cast<uint8_t>((c <= 0x20 ? 1 : 0) | ((c & 0xC0) != 0x80 ? 2 : 0));
        }
        return kinds;
      }();
      unsigned space = 0;
      size_t count = 0;
      const size_t length = text.size();
      size_t i = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: each byte's flag in its top bit, a byte's
        // neighbour before it one byte lower.
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHigh = kOnes * 0x80;
        for (; i + 8 <= length; i += 8) {
          uint64_t word = 0;
          std::memcpy(&word, text.data() + i, sizeof word);
          const uint64_t spaces = BytesBelowFlags(word, 0x21);
          const uint64_t firsts = ~(word & ~(word << 1)) & kHigh;  // not 10xxxxxx
          const uint64_t afterSpace = (spaces << 8) | (space != 0 ? 0x80u : 0u);
          // The flags stand in the top bits alone: a multiply sums them
          // (the baseline target has no population count instruction, and
          // std::popcount would be a library call).
          count += static_cast<size_t>((((firsts & ~(spaces & afterSpace)) >> 7) * kOnes) >> 56);
          space = static_cast<unsigned>(spaces >> 63);
        }
      }
      for (; i < length; ++i) {
        const unsigned kind = kByteKinds[static_cast<unsigned char>(text[i])];
        const unsigned isSpace = kind & 1u;
        count += (kind >> 1) & ~(isSpace & space) & 1u;
        space = isSpace;
      }
      textChars += count;
    }
    out.append(text);
    if (lt == std::string_view::npos) break;
    pos = lt;
    // The byte after the '<' decides the kind (0 past the end: no kind).
    const unsigned char next = pos + 1 < n ? static_cast<unsigned char>(html[pos + 1]) : 0;
    if (next == '!' && pos + 3 < n && html[pos + 2] == '-' && html[pos + 3] == '-') {
      const size_t close = html.find("-->", pos + 4);
      const size_t end = close == std::string_view::npos ? n : close + 3;
      if (sync && (html.compare(pos, 5, "<!-->") == 0 || html.compare(pos, 6, "<!--->") == 0 ||
                       html.substr(pos, end - pos).find("--!>") != std::string_view::npos)) {
        sync = false;
      }
      out.append(std::string_view(html.data() + pos, end - pos));
      pos = end;
      continue;
    }
    if (next == '!' || next == '?') {
      if (sync && FindNoCase(html.substr(pos, 9), "<![cdata[", 0) == 0) sync = false;
      const size_t close = html.find('>', pos + 2);
      const size_t end = close == std::string_view::npos ? n : close + 1;
      out.append(std::string_view(html.data() + pos, end - pos));
      pos = end;
      continue;
    }
    const bool endTag = next == '/' && pos + 2 < n && IsAsciiAlpha(static_cast<unsigned char>(html[pos + 2]));
    const bool startTag = !endTag && IsAsciiAlpha(next);
    if (!endTag && !startTag) {
      if (next == '/' && (pos + 2 >= n || html[pos + 2] != '>')) sync = false;
      out.append(std::string_view(html.data() + pos, 1));
      ++pos;
      continue;
    }
    size_t nameEnd = pos + (endTag ? 2 : 1);
    const size_t nameStart = nameEnd;
    // The name's end found and its bytes lowered in one walk, one lookup a
    // byte: each lowered byte enters the key at the bottom, so that a short
    // name's key holds its bytes last to first, and its top byte is free
    // for the length.
    uint64_t key = 0;
    for (;;) {
      const unsigned lowered = nameEnd < n ? kNameBytes[static_cast<unsigned char>(html[nameEnd])] : kNameEnd;
      if (lowered == kNameEnd) break;
      key = (key << 8) | lowered;
      ++nameEnd;
    }
    // The name's number. Its text in lower case is only made for a name
    // met for the first time, and for the rare steps that read it.
    const std::string_view rawName(html.data() + nameStart, nameEnd - nameStart);
    uint32_t id = 0;
    if (rawName.size() <= 7) {
      id = shortIdOf(key | (static_cast<uint64_t>(rawName.size()) << 56), rawName);
    } else {
      LowerAsciiInto(rawName, longName);
      id = longIdOf(longName);
    }
    // Its entry (no name is added before the next tag).
    NameInfo& info = names[id];
    if (endTag) {
      // Nearly always the byte after the name, told before any walk.
      const size_t end = nameEnd < n && html[nameEnd] == '>' ? nameEnd + 1
                                                             : std::min(FindFirstByteOf(html, nameEnd, ">") + 1, n);
      if (sync) {
        bool ignored = false;
        if (ScanStartTagEnd(html, nameEnd, ignored) != end) sync = false;
      }
      if (pageCaps && droppedTables > 0 && (info.kinds & (kTablePart | kTable)) != 0) {
        // Within a table left out, its parts go with it.
        if (info.kinds & kTable) {
          --droppedTables;
          if (info.dropped > 0) --info.dropped;
        }
        leaveOut(pos, end);
      } else if (info.dropped > 0) {
        --info.dropped;  // the end tag of a start tag left out goes with it
        leaveOut(pos, end);
      } else {
        // A walk that finds its name pops what it passed, so the walks
        // cost no more than the pushes.
        if (pageCaps && (info.kinds & kTablePart) != 0) closeCell();
        for (size_t k = info.open > 0 ? stack.size() : 0; k-- > 0;) {
          if (stack[k] != id) continue;
          popFrom(k);
          break;
        }
        if (info.kinds & kForm) formOpen = false;
        out.append(std::string_view(html.data() + pos, end - pos));
      }
      pos = end;
      continue;
    }
    bool selfClosing = false;
    bool terminated = false;
    bool hidden = false;
    const size_t end = ScanStartTagEnd(html, nameEnd, selfClosing, &terminated, &hidden);
    const size_t tagStart = pos;
    std::string_view tag(html.data() + pos, end - pos);
    pos = end;
    const uint16_t kinds = info.kinds;
    if (bareTags && sync && terminated && (kinds & kAttributeFree) != 0) {
      bare.assign(html, tagStart, nameEnd - tagStart);
      if (hidden) bare += " hidden";
      if (selfClosing) bare += '/';
      bare += '>';
      note.saved += tag.size() - bare.size();
      tag = bare;
    }
    if (kinds & kPlainText) {
      out.append(tag);
      out.append(html.substr(pos));
      break;
    }
    if ((kinds & kRawText) != 0) {
      out.append(tag);
      LowerAsciiInto(rawName, longName);
      const std::string_view name = longName;
      const size_t close = FindNoCase(html, std::string("</").append(name), pos);
      const size_t stop = close == std::string_view::npos ? n : close;
      const size_t after = stop + 2 + name.size();
      // noscript may be read as markup by the engine; a script with a
      // comment opener in it may run past the first end tag.
      if (name == "noscript" ||
          (name == "script" && html.substr(pos, stop - pos).find("<!--") != std::string_view::npos)) {
        sync = false;
      }
      if (sawForeign || (close != std::string_view::npos && after < n && !IsTagSpace(static_cast<unsigned char>(html[after])) &&
                         html[after] != '/' && html[after] != '>')) {
        sync = false;
      }
      out.append(html.substr(pos, stop - pos));
      pos = stop;
      continue;
    }
    if (kinds & kMarker) note.markerElements = true;
    const bool formatting = (kinds & kFormatting) != 0;
    if (hidden && formatting) note.hiddenFormatting = true;
    if (pageCaps && foreign == 0) {
      if ((kinds & kTablePart) != 0 && droppedTables > 0) {
        ++droppedTotal;
        leaveOut(tagStart, pos);
        if (!out.keep && !out.base) {
          out.keep = true;
          out.text.reserve(html.size());
          out.text.assign(html.substr(0, tagStart));
        }
        continue;
      }
      if (kinds & kTablePart) closeCell();
      if ((kinds & kLink) != 0 && info.open > 0) {
        // A link inside a link closes the first (within the same cell).
        for (size_t k = stack.size(); k-- > 0;) {
          if (names[stack[k]].kinds & kTable) break;
          if (stack[k] == id) {
            popFrom(k);
            break;
          }
        }
      }
    }
    if ((kinds & (kVoid | kClosedByKind)) != 0 || (foreign > 0 && selfClosing)) {
      if ((kinds & kRow) != 0 && sync && terminated && !formOpen && tablesOpen == 1 && note.tableStart != std::string::npos) {
        note.rowStarts.push_back(out.size());
      }
      if (kinds & kIsIndex) formOpen = true;
      out.append(tag);
      continue;
    }
    const bool kept = pageCaps && (kinds & (kLink | kTable)) != 0;
    if (kept ? static_cast<int>(stack.size()) >= kMaxHtmlNesting + kMaxHtmlKeptNesting
             : (static_cast<int>(stack.size()) >= kMaxHtmlNesting ||
                (formatting && openFormatting >= kMaxOpenFormattingElements))) {
      ++info.dropped;
      ++droppedTotal;
      if (pageCaps && (kinds & kTable) != 0) ++droppedTables;
      leaveOut(tagStart, pos);
      if (!out.keep && !out.base) {
        out.keep = true;
        out.text.reserve(html.size());
        out.text.assign(html.substr(0, tagStart));
      }
      continue;
    }
    if (kinds & (kForm | kIsIndex)) formOpen = true;
    if ((kinds & kTable) != 0 && sync && terminated && note.tableStart == std::string::npos) {
      note.tableStart = out.size();
      note.tableEnd = out.size() + tag.size();
    }
    if (kinds & kTable) ++tablesOpen;
    stack.push_back(id);
    ++info.open;
    if (formatting) ++openFormatting;
    if (kinds & kForeignRoot) {
      ++foreign;
      sawForeign = true;
    }
    out.append(tag);
  }
  if (out.base) out.MoveRun(n);  // every byte read, those left out apart
  note.textChars = textChars;
  if (pDropped) *pDropped = droppedTotal;
  if (pWritten) *pWritten = out.length;
  return std::move(out.text);
}

bool CHtmlDocument::Parse(std::wstring_view html, size_t memoryBudget) {
  return ParseUtf8(WideToUtf8(html), memoryBudget);
}

namespace {

size_t ParseBudget(size_t memoryBudget, size_t inputBytes) {
  if (memoryBudget != 0) return memoryBudget;
  return kHtmlParseBaseBytes +
         std::min(inputBytes, (SIZE_MAX - kHtmlParseBaseBytes) / kHtmlParseBytesPerInputByte) *
             kHtmlParseBytesPerInputByte;
}

}  // namespace

bool CHtmlDocument::RunEngine(std::string_view capped, size_t budget, const std::function<void(const void*)>& use) {
  m_bComplete = false;
  m_strFailure.clear();
  ParseArena arena;
  arena.budget = budget;
  arena.cpu.SetLimit(kHtmlParseCpuBudgetMs);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = ArenaAllocate;
  options.deallocator = ArenaFree;
  options.userdata = &arena;
  // Parse errors are not wanted, and recording them copies the open
  // elements for each one (quadratic on deep documents).
  options.max_errors = 0;
  GumboOutput* output = RunGumbo(&arena, &options, capped.data(), capped.size());
  if (output && output->document) {
    use(output->document);
    m_bComplete = true;
  } else {
    switch (arena.failure) {
      case 1: m_strFailure = "memory budget exceeded"; break;
      case 2: m_strFailure = "CPU time budget exceeded"; break;
      case 3: m_strFailure = "out of memory"; break;
      default: m_strFailure = "no document"; break;
    }
  }
  // The engine's own tree is freed with its blocks (its destroy call would
  // recurse through the tree).
  ArenaReleaseAll(arena);
  return m_bComplete;
}

bool CHtmlDocument::RunEngineOn(std::string_view html, size_t memoryBudget, bool bareTags, bool pageCaps,
                                const std::function<void(const void*)>& use) {
  m_pRoot.reset();
  m_nDroppedTags = 0;
  CapNotes notes;
  const std::string capped = CapNestingOf(html, &m_nDroppedTags, bareTags, &notes, false, pageCaps);
  // The allowance is that of the markup with its attributes.
  return RunEngine(capped, ParseBudget(memoryBudget, capped.size() + notes.saved), use);
}

bool CHtmlDocument::GetBodyTextInPieces(std::string_view capped, const CapNotes& notes, size_t budget,
                                        std::string& text) {
  // The runs start at row start tags about m_nPieceBytes apart; each run
  // also reads the next run's first row (up to the row after it) to prove
  // where the engine stood there.
  std::vector<size_t> cuts;      // index into notes.rowStarts of each run's first row
  size_t last = 0;
  for (size_t r = 0; r + 1 < notes.rowStarts.size(); ++r) {
    const size_t at = notes.rowStarts[r];
    if (at >= last + m_nPieceBytes && capped.size() - at >= m_nPieceBytes) {
      cuts.push_back(r);
      last = at;
    }
  }
  if (cuts.empty()) return false;
  const std::string_view prefix = capped.substr(0, notes.tableEnd);
  CRenderedText rendered;
  ReserveText(rendered.out, notes.textChars + notes.textChars / 16);
  std::string run;
  // What the first run moved out in front of the table may have left
  // formatting elements to be opened again after it.
  bool movedOut = false;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t from = k == 0 ? 0 : notes.rowStarts[cuts[k - 1]];
    const bool lastRun = k == cuts.size();
    const size_t rowAt = lastRun ? 0 : notes.rowStarts[cuts[k]];
    const size_t to = lastRun ? capped.size() : notes.rowStarts[cuts[k] + 1];
    run.clear();
    if (k > 0) run.append(prefix);
    const size_t rowInRun = run.size() + (rowAt - std::min(rowAt, from));
    run.append(capped.substr(from, to - from));
    bool held = false;
    const bool complete = RunEngine(run, budget, [&](const void* document) {
      const GumboNode* body = GumboBody(static_cast<const GumboNode*>(document));
      if (!body) return;
      const GumboNode* row = nullptr;
      bool before = false;
      if (!RunHoldsTogether(body, run.data() + notes.tableStart, lastRun ? nullptr : run.data() + rowInRun,
                            k == 0, lastRun && (notes.markerElements || movedOut), &row, &before)) {
        return;
      }
      movedOut = movedOut || before;
      held = true;
      RenderInnerTextInto<GumboTree>(*body, rendered, row);
    });
    if (!complete || !held) return false;
  }
  text = std::move(rendered.out);
  m_nRuns = cuts.size() + 1;
  return true;
}

namespace {

// The next row start tag at or after from, by its bytes alone (the engine's
// tree shows whether it was one).
size_t FindRowStart(std::string_view html, size_t from) {
  for (size_t i = html.find('<', from); i != std::string_view::npos; i = html.find('<', i + 1)) {
    if (i + 3 >= html.size()) return std::string_view::npos;
    if (LowerAscii(html[i + 1]) != 't' || LowerAscii(html[i + 2]) != 'r') continue;
    const unsigned char c = static_cast<unsigned char>(html[i + 3]);
    if (IsTagSpace(c) || c == '/' || c == '>') return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool CHtmlDocument::GetBodyTextByScanner(std::string_view capped, const CapNotes& notes, size_t budget,
                                         std::string& text) {
  CHtmlTextScanner scanner(capped);
  CHtmlRenderedText rendered;
  // Block edges add line ends the character count does not hold.
  ReserveText(rendered.out, notes.textChars + notes.textChars / 8);
  std::string run;
  size_t engineRows = 0;
  while (scanner.Run(rendered) == CHtmlTextScanner::Result::Failed) {
    // The rows from the last clean cut up to the first row start after the
    // failure go to the engine, with the head and the first table's start
    // tag before them and the next row after them as a probe. A hidden
    // formatting element could be left open by the engine's rows.
    const size_t from = scanner.LastCleanCut();
    if (from == std::string::npos || notes.hiddenFormatting || scanner.FirstTableStart() == std::string::npos) {
      return false;
    }
    scanner.RewindToCleanCut(rendered);
    const size_t rowAt = FindRowStart(capped, scanner.FailedAt() + 1);
    if (rowAt == std::string_view::npos) return false;
    const size_t probeEnd = FindRowStart(capped, rowAt + 3);
    const size_t to = probeEnd == std::string_view::npos ? capped.size() : probeEnd;
    run.assign(capped.substr(0, scanner.FirstTableEnd()));
    const size_t rowInRun = run.size() + (rowAt - from);
    run.append(capped.substr(from, to - from));
    bool held = false;
    const bool complete = RunEngine(run, budget, [&](const void* document) {
      const GumboNode* body = GumboBody(static_cast<const GumboNode*>(document));
      if (!body) return;
      const GumboNode* row = nullptr;
      bool before = false;
      if (!RunHoldsTogether(body, run.data() + scanner.FirstTableStart(), run.data() + rowInRun, false, false, &row,
                            &before)) {
        return;
      }
      held = true;
      RenderInnerTextInto<GumboTree>(*body, rendered, row);
    });
    if (!complete || !held) return false;
    // What the engine read may have set the form pointer.
    const bool form = FindNoCase(capped.substr(from, rowAt - from), "<form", 0) != std::string_view::npos;
    scanner.ResumeAtCleanCut(rowAt, form);
    ++engineRows;
  }
  text = std::move(rendered.out);
  m_textPath = engineRows > 0 ? TextPath::ScannerAndEngine : TextPath::Scanner;
  m_nEngineRows = engineRows;
  return true;
}

bool CHtmlDocument::ParseUtf8(std::string_view html, size_t memoryBudget) {
  std::unique_ptr<CHtmlNode> root;
  int unwrapped = 0;
  m_bQuirks = false;
  const bool complete = RunEngineOn(html, memoryBudget, false, true, [this, &root, &unwrapped](const void* document) {
    const auto* node = static_cast<const GumboNode*>(document);
    m_bQuirks = node->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
    root = ConvertTree(node, &unwrapped);
  });
  m_nDroppedTags += unwrapped;
  m_pRoot = std::move(root);
  return complete;
}

bool CHtmlDocument::GetBodyTextUtf8(std::string_view html, std::wstring& text, bool* pHasBody, size_t memoryBudget) {
  std::string stored;
  const bool complete = GetBodyTextUtf8(html, stored, pHasBody, memoryBudget);
  text = WideOfStoredUnits(stored);
  return complete;
}

void CHtmlDocument::StartBodyText(std::string& text) {
  text.clear();
  m_pRoot.reset();
  m_nDroppedTags = 0;
  m_nRuns = 0;
  m_textPath = TextPath::Engine;
  m_nEngineRows = 0;
}

bool CHtmlDocument::GetBodyTextUtf8(std::string_view html, std::string& text, bool* pHasBody, size_t memoryBudget) {
  StartBodyText(text);
  if (m_bTextScanner) {
    CapNotes notes;
    // The scanner reads the full tags (the engine reads the bare ones as
    // it would those), with only the nesting caps applied: where they
    // leave out nothing, the markup as it came, with no copy made.
    const std::string full = CapNestingOf(html, &m_nDroppedTags, false, &notes, true);
    const std::string_view markup = m_nDroppedTags == 0 ? html : std::string_view(full);
    if (GetBodyTextByScanner(markup, notes, ParseBudget(memoryBudget, markup.size()), text)) {
      m_bComplete = true;
      m_strFailure.clear();
      if (pHasBody) *pHasBody = true;
      return true;
    }
  }
  return GetBodyTextByEngine(html, text, pHasBody, memoryBudget);
}

bool CHtmlDocument::GetBodyTextInPlace(std::string& html, std::string& text, bool* pHasBody, size_t memoryBudget) {
  // The left-out tags' places are kept in 32 bits.
  if (html.size() >= UINT32_MAX) return GetBodyTextUtf8(html, text, pHasBody, memoryBudget);
  StartBodyText(text);
  if (m_bTextScanner) {
    CapNotes notes;
    LeftOut leftOut;
    const size_t length = CapNestingInPlace(html, &m_nDroppedTags, &notes, &leftOut);
    const std::string_view capped(html.data(), length);
    if (GetBodyTextByScanner(capped, notes, ParseBudget(memoryBudget, length), text)) {
      html.resize(length);
      m_bComplete = true;
      m_strFailure.clear();
      if (pHasBody) *pHasBody = true;
      return true;
    }
    // With nothing left out, the markup is still as it came.
    if (!leftOut.empty()) html = RestoreLeftOut(capped, leftOut);
  }
  return GetBodyTextByEngine(html, text, pHasBody, memoryBudget);
}

bool CHtmlDocument::GetBodyTextByEngine(std::string_view html, std::string& text, bool* pHasBody,
                                        size_t memoryBudget) {
  text.clear();
  m_textPath = TextPath::Engine;
  m_nEngineRows = 0;
  CapNotes notes;
  const std::string capped = CapNestingOf(html, &m_nDroppedTags, m_bBareTags, &notes);
  const size_t budget = ParseBudget(memoryBudget, capped.size() + notes.saved);
  if (m_nPieceBytes > 0 && capped.size() >= 2 * m_nPieceBytes && notes.tableStart != std::string::npos &&
      !notes.hiddenFormatting &&
      GetBodyTextInPieces(capped, notes, budget, text)) {
    if (pHasBody) *pHasBody = true;
    return true;
  }
  text.clear();
  bool hasBody = false;
  const bool complete = RunEngine(capped, budget, [&](const void* document) {
    const GumboNode* body = GumboBody(static_cast<const GumboNode*>(document));
    if (!body) return;
    hasBody = true;
    CRenderedText rendered;
    ReserveText(rendered.out, notes.textChars + notes.textChars / 16);
    RenderInnerTextInto<GumboTree>(*body, rendered, nullptr);
    text = std::move(rendered.out);
  });
  if (pHasBody) *pHasBody = hasBody;
  return complete;
}

const CHtmlNode* CHtmlDocument::GetBody() const {
  if (!m_pRoot) return nullptr;
  for (const auto& html : m_pRoot->children) {
    if (!html->IsElement("html")) continue;
    for (const auto& child : html->children) {
      if (child->IsElement("body") || child->IsElement("frameset")) return child.get();
    }
  }
  return nullptr;
}

std::wstring CHtmlDocument::GetInnerText(const CHtmlNode& element) { return RenderInnerText<OwnTree>(element); }

namespace {

struct NamedReference {
  const wchar_t* name;
  wchar_t value;
};

constexpr NamedReference kNamedReferences[] = {
    {L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", 0xA0},
};

bool IsBlockTagName(std::wstring_view name) {
  std::string narrow;
  for (wchar_t c : name) narrow += static_cast<char>(c < 0x80 ? LowerAscii(static_cast<char>(c)) : '?');
  return narrow == "p" || IsBlockElement(narrow);
}

}  // namespace

std::wstring StripHtmlMarkup(std::wstring_view html) {
  CRenderedText text;
  std::wstring run;
  auto flushRun = [&]() {
    if (run.empty()) return;
    CString decoded(run);
    DecodeHtmlNumericEntities(decoded);
    std::wstring plain;
    const std::wstring& s = decoded.str();
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == L'&') {
        bool matched = false;
        for (const auto& ref : kNamedReferences) {
          const size_t len = std::wcslen(ref.name);
          if (s.compare(i + 1, len, ref.name) == 0 && i + 1 + len < s.size() && s[i + 1 + len] == L';') {
            plain += ref.value;
            i += len + 1;
            matched = true;
            break;
          }
        }
        if (matched) continue;
      }
      plain += s[i];
    }
    text.Text(plain, false);
    run.clear();
  };
  const size_t n = html.size();
  size_t pos = 0;
  while (pos < n) {
    const wchar_t c = html[pos];
    if (c != L'<' || pos + 1 >= n) {
      run += c;
      ++pos;
      continue;
    }
    const wchar_t next = html[pos + 1];
    const bool endTag = next == L'/';
    const bool tagStart = endTag || next == L'!' || next == L'?' || (next < 0x80 && IsAsciiAlpha(static_cast<unsigned char>(next)));
    if (!tagStart) {
      run += c;
      ++pos;
      continue;
    }
    flushRun();
    if (html.compare(pos, 4, L"<!--") == 0) {
      const size_t close = html.find(L"-->", pos + 4);
      pos = close == std::wstring_view::npos ? n : close + 3;
      continue;
    }
    size_t nameStart = pos + (endTag ? 2 : 1);
    size_t nameEnd = nameStart;
    while (nameEnd < n && !IsCollapsibleSpace(html[nameEnd]) && html[nameEnd] != L'/' && html[nameEnd] != L'>') {
      ++nameEnd;
    }
    const std::wstring_view name = html.substr(nameStart, nameEnd - nameStart);
    const size_t close = html.find(L'>', nameEnd);
    pos = close == std::wstring_view::npos ? n : close + 1;
    std::wstring lower;
    for (wchar_t ch : name) lower += (ch >= L'A' && ch <= L'Z') ? static_cast<wchar_t>(ch + 32) : ch;
    if (!endTag && (lower == L"script" || lower == L"style" || lower == L"title" || lower == L"head")) {
      // Their content is not text a reader sees.
      const std::wstring closeTag = L"</" + lower;
      size_t at = pos;
      size_t found = std::wstring_view::npos;
      while (at < n) {
        const size_t lt = html.find(L"</", at);
        if (lt == std::wstring_view::npos) break;
        size_t k = 0;
        while (k < closeTag.size() && lt + k < n &&
               ((html[lt + k] >= L'A' && html[lt + k] <= L'Z') ? html[lt + k] + 32 : html[lt + k]) == closeTag[k]) {
          ++k;
        }
        if (k == closeTag.size()) {
          found = lt;
          break;
        }
        at = lt + 2;
      }
      if (found == std::wstring_view::npos) {
        pos = n;
      } else {
        const size_t gt = html.find(L'>', found);
        pos = gt == std::wstring_view::npos ? n : gt + 1;
      }
      continue;
    }
    if (lower == L"br") {
      text.Literal(L'\n');
    } else if (IsBlockTagName(lower)) {
      text.Break(lower == L"p" ? 2 : 1);
    }
  }
  flushRun();
  return WideOfStoredUnits(text.out);
}
