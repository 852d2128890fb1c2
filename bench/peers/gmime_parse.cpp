// The peer figure of the parse rows: GMime 3 parses every mail of the same
// inputs (read into memory first, as bench_mail_road does) and decodes
// every leaf part, the parts of attached messages included, into a null
// sink (its transfer encoding); the subject and the sender are decoded too.
// With --charset text parts are also converted into UTF-8, which costs
// GMime an iconv_open (a gconv module loaded and unloaded) per part.
//
//   bench_gmime_parse --parse=DIR|FILE [--repeat=N] [--charset] [benchmark flags]
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/mail_road.h"

namespace {

bool g_convertCharset = false;

void DecodePart(GMimeObject* object);

void DecodeLeaf(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return;
  GMimeStream* sink = g_mime_stream_null_new();
  GMimeStream* filtered = g_mime_stream_filter_new(sink);
  GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(part));
  const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
  if (g_convertCharset && type && g_mime_content_type_is_type(type, "text", "*") && charset && g_ascii_strcasecmp(charset, "utf-8") != 0) {
    if (GMimeFilter* convert = g_mime_filter_charset_new(charset, "UTF-8")) {
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), convert);
      g_object_unref(convert);
    }
  }
  // Writing the content decodes its transfer encoding.
  g_mime_data_wrapper_write_to_stream(content, filtered);
  g_mime_stream_flush(filtered);
  g_object_unref(filtered);
  g_object_unref(sink);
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
    } else if (std::strncmp(argv[i], "--repeat=", 9) == 0) {
      repetitions = std::max(1, std::atoi(argv[i] + 9));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (parse.empty()) {
    std::fprintf(stderr, "usage: bench_gmime_parse --parse=DIR|FILE [--repeat=N] [--charset] [benchmark flags]\n");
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
