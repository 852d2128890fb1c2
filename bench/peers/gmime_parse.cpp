// The peer figure of the parse rows: GMime 3 parses every mail of the same
// inputs (read into memory first, as bench_mail_road does) and decodes
// every leaf part, the parts of attached messages included, into a null
// sink (its transfer encoding); the subject and the sender are decoded too.
// With --charset text parts are also converted into UTF-8, which costs
// GMime an iconv_open (a gconv module loaded and unloaded) per part.
// With --decode=read only the parts whose decoded bytes bench_mail_road
// reads as it parses on fetch are decoded: the text parts, and the Base64
// parts named as archives or Office files (.zip .rar .7z .doc* .xls*),
// whose entries it lists; the others are parsed, not decoded.
// With --html-text each text/html part is decoded into memory (UTF-8),
// parsed with gumbo and its tree walked into plain text, as a mail client
// built on these two libraries would make the text of an HTML mail.
//
//   bench_gmime_parse --parse=DIR|FILE [--repeat=N] [--charset] [--decode=all|read] [--html-text]
//                     [benchmark flags]
//
// Counters: mails, mails/s, MB/s, peak_MB, decoded_MB (the bytes the
// decoding made in one pass) and, with --html-text, text_MB.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <gumbo.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/mail_road.h"

namespace {

bool g_convertCharset = false;
bool g_decodeReadOnly = false;
bool g_htmlText = false;
// Per pass: the bytes the decoding made, and the text made of HTML.
size_t g_decoded = 0;
size_t g_text = 0;

void DecodePart(GMimeObject* object);

// The elements whose end starts a new line of the text.
bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_BR: case GUMBO_TAG_TR: case GUMBO_TAG_LI:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: case GUMBO_TAG_TABLE: case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_HR: case GUMBO_TAG_TITLE:
      return true;
    default:
      return false;
  }
}

// The text of a tree: text nodes in document order, blanks folded outside
// <pre>, a line end after each block; scripts, styles and comments left out.
// Iterative, as a hostile page may nest deeper than a stack.
void WalkText(const GumboNode* root, std::string& out) {
  struct Step {
    const GumboNode* node;
    unsigned next;
  };
  std::vector<Step> stack{{root, 0}};
  int pre = 0;
  while (!stack.empty()) {
    Step& step = stack.back();
    const GumboNode* node = step.node;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      const std::string_view text = node->v.text.text;
      if (pre) {
        out += text;
      } else {
        for (const char c : text) {
          const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
          if (!blank) {
            out += c;
          } else if (!out.empty() && out.back() != ' ' && out.back() != '\n') {
            out += ' ';
          }
        }
      }
      stack.pop_back();
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_TEMPLATE) {
      stack.pop_back();
      continue;
    }
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    const GumboTag tag = node->type == GUMBO_NODE_DOCUMENT ? GUMBO_TAG_UNKNOWN : node->v.element.tag;
    if (step.next == 0) {
      if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) {
        stack.pop_back();
        continue;
      }
      if (tag == GUMBO_TAG_PRE) ++pre;
    }
    if (step.next < children.length) {
      const auto* child = static_cast<const GumboNode*>(children.data[step.next++]);
      stack.push_back({child, 0});
      continue;
    }
    if (tag == GUMBO_TAG_PRE) --pre;
    if (IsBlock(tag) && !out.empty() && out.back() != '\n') {
      if (out.back() == ' ') out.pop_back();
      out += '\n';
    }
    stack.pop_back();
  }
}

// Whether the program being compared reads this part's decoded bytes as
// it parses: its text, and the Base64 archives and Office files it lists.
bool IsReadOnParse(GMimePart* part, GMimeContentType* type) {
  if (type && g_mime_content_type_is_type(type, "text", "*")) return true;
  if (g_mime_part_get_content_encoding(part) != GMIME_CONTENT_ENCODING_BASE64) return false;
  const char* name = g_mime_part_get_filename(part);
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot || dot == name) return false;
  for (const char* kind : {".zip", ".rar", ".7z", ".doc", ".xls"}) {
    if (g_ascii_strncasecmp(dot, kind, std::strlen(kind)) == 0) return true;
  }
  return false;
}

void DecodeLeaf(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return;
  GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(part));
  if (g_decodeReadOnly && !IsReadOnParse(part, type)) return;
  const bool html = g_htmlText && type && g_mime_content_type_is_type(type, "text", "html");
  GByteArray* held = html ? g_byte_array_new() : nullptr;
  GMimeStream* sink = html ? g_mime_stream_mem_new_with_byte_array(held) : g_mime_stream_null_new();
  GMimeStream* filtered = g_mime_stream_filter_new(sink);
  const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
  if ((g_convertCharset || html) && type && g_mime_content_type_is_type(type, "text", "*") && charset &&
      g_ascii_strcasecmp(charset, "utf-8") != 0) {
    if (GMimeFilter* convert = g_mime_filter_charset_new(charset, "UTF-8")) {
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), convert);
      g_object_unref(convert);
    }
  }
  // Writing the content decodes its transfer encoding.
  g_mime_data_wrapper_write_to_stream(content, filtered);
  g_mime_stream_flush(filtered);
  if (html) {
    g_decoded += held->len;
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput* tree =
        gumbo_parse_with_options(&options, reinterpret_cast<const char*>(held->data), held->len);
    std::string text;
    WalkText(tree->document, text);
    g_text += text.size();
    benchmark::DoNotOptimize(text.data());
    gumbo_destroy_output(&options, tree);
  } else {
    g_decoded += GMIME_STREAM_NULL(sink)->written;
  }
  g_object_unref(filtered);
  g_object_unref(sink);  // the memory stream owns the bytes it was given
}

void DecodeMessage(GMimeMessage* message) {
  benchmark::DoNotOptimize(g_mime_message_get_subject(message));
  if (InternetAddressList* from = g_mime_message_get_from(message)) {
    char* text = internet_address_list_to_string(from, nullptr, FALSE);
    benchmark::DoNotOptimize(text);
    g_free(text);
  }
  if (GMimeObject* body = g_mime_message_get_mime_part(message)) DecodePart(body);
}

void DecodePart(GMimeObject* object) {
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int n = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < n; ++i) DecodePart(g_mime_multipart_get_part(multipart, i));
  } else if (GMIME_IS_MESSAGE_PART(object)) {
    if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object))) DecodeMessage(inner);
  } else if (GMIME_IS_PART(object)) {
    DecodeLeaf(GMIME_PART(object));
  }
}

void BM_GmimeParse(benchmark::State& state, const std::vector<GByteArray*>* mails, uint64_t bytes) {
  for (auto _ : state) {
    g_decoded = 0;
    g_text = 0;
    for (GByteArray* data : *mails) {
      GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(data);
      g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
      GMimeParser* parser = g_mime_parser_new_with_stream(stream);
      GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
      if (message) {
        DecodeMessage(message);
        g_object_unref(message);
      }
      g_object_unref(parser);
      g_object_unref(stream);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["mails"] = static_cast<double>(mails->size());
  state.counters["mails/s"] =
      benchmark::Counter(static_cast<double>(mails->size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakRssMb();
  state.counters["decoded_MB"] = static_cast<double>(g_decoded) / 1e6;
  if (g_htmlText) state.counters["text_MB"] = static_cast<double>(g_text) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  std::string parse;
  int repetitions = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--parse=", 8) == 0) {
      parse = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--charset") == 0) {
      g_convertCharset = true;
    } else if (std::strcmp(argv[i], "--decode=read") == 0) {
      g_decodeReadOnly = true;
    } else if (std::strcmp(argv[i], "--decode=all") == 0) {
      g_decodeReadOnly = false;
    } else if (std::strcmp(argv[i], "--html-text") == 0) {
      g_htmlText = true;
    } else if (std::strncmp(argv[i], "--repeat=", 9) == 0) {
      repetitions = std::max(1, std::atoi(argv[i] + 9));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (parse.empty()) {
    std::fprintf(stderr,
                 "usage: bench_gmime_parse --parse=DIR|FILE [--repeat=N] [--charset] [--decode=all|read] "
                 "[--html-text] [benchmark flags]\n");
    return 2;
  }
  g_mime_init();
  // glibc loads a charset's conversion module at its first iconv_open and
  // unloads it at the last iconv_close; GMime opens and closes one for
  // every encoded header word. Holding one open per charset of the corpus
  // keeps the modules loaded, as a long-running client's would be.
  std::vector<iconv_t> held;
  for (const char* charset : {"ISO-2022-JP", "SHIFT_JIS", "CP932", "EUC-JP", "ISO-8859-1", "WINDOWS-1252", "ISO-8859-15",
                              "KOI8-R", "WINDOWS-1251", "GB2312", "GBK", "BIG5", "EUC-KR", "CP949"}) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd != reinterpret_cast<iconv_t>(-1)) held.push_back(cd);
  }
  static std::vector<GByteArray*> mails;
  uint64_t bytes = 0;
  try {
    for (const auto& file : MailFilePaths(parse)) {
      gchar* contents = nullptr;
      gsize size = 0;
      if (!g_file_get_contents(file.c_str(), &contents, &size, nullptr))
        throw std::runtime_error("cannot read " + file.string());
      mails.push_back(g_byte_array_new_take(reinterpret_cast<guint8*>(contents), size));
      bytes += size;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_gmime_parse: %s\n", e.what());
    return 2;
  }
  benchmark::RegisterBenchmark("BM_GmimeParse", BM_GmimeParse, &mails, bytes)
      ->Iterations(repetitions)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (GByteArray* data : mails) g_byte_array_unref(data);
  for (iconv_t cd : held) iconv_close(cd);
  g_mime_shutdown();
  return 0;
}
