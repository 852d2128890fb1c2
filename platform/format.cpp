/*
 * Expands printf-style formats into narrow or wide text through one template, Format, which both
 * FormatArgs overloads call. It walks the format once, copies the literal runs, parses each
 * directive and takes the arguments from left to right. Bare %d, %i, %u and %s directives try
 * AppendPlain first; other numbers go to snprintf through a rebuilt directive, and text is padded
 * by hand. The captured kind of an argument, not the conversion letter, decides how its memory is
 * read.
 */
#include "platform/format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace {

template <typename Ch>
std::basic_string<Ch> Widen(std::string_view ascii) {
  return std::basic_string<Ch>(ascii.begin(), ascii.end());
}

// As the wide text of a CString would print: up to its first NUL.
std::wstring StoredArg(const FmtArg& a) {
  std::wstring text = StoredTextToWide(std::string_view(a.st.data, a.st.size));
  const size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

// The text of an argument for %s. Narrow text in a narrow result is copied byte for byte;
// narrowCodePage matters only where text changes between wide and narrow. A null string gives
// "(null)", while a number or a non-null pointer gives an empty string, so a mismatch prints
// nothing.
template <typename Ch>
std::basic_string<Ch> StringArg(const FmtArg& a, UINT narrowCodePage) {
  if (a.kind == FmtArg::Kind::Stored) {
    if constexpr (std::is_same_v<Ch, char>) {
      return WideToMultiByteString(narrowCodePage, StoredArg(a));
    } else {
      return StoredArg(a);
    }
  }
  if constexpr (std::is_same_v<Ch, char>) {
    if (a.kind == FmtArg::Kind::Narrow) return a.s ? std::string(a.s) : std::string("(null)");
    if (a.kind == FmtArg::Kind::Wide) return a.ws ? WideToMultiByteString(narrowCodePage, a.ws) : std::string("(null)");
    if (a.kind == FmtArg::Kind::Pointer && !a.p) return "(null)";
  } else {
    if (a.kind == FmtArg::Kind::Wide) return a.ws ? std::wstring(a.ws) : std::wstring(L"(null)");
    if (a.kind == FmtArg::Kind::Narrow) return a.s ? MultiByteToWideString(narrowCodePage, a.s) : std::wstring(L"(null)");
    if (a.kind == FmtArg::Kind::Pointer && !a.p) return L"(null)";
  }
  return {};
}

// Serves the integer conversions, %c, %p and a '*' width or precision. The cast from unsigned
// keeps the 64 bits, so a caller that casts back gets the same value; a double loses its fraction
// (3.9 gives 3) and strings give 0.
long long AsSigned(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Kind::Int: return a.i;
    case FmtArg::Kind::UInt: return static_cast<long long>(a.u);
    case FmtArg::Kind::Double: return static_cast<long long>(a.d);
    case FmtArg::Kind::Pointer: return static_cast<long long>(reinterpret_cast<std::uintptr_t>(a.p));
    default: return 0;
  }
}

double AsDouble(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Kind::Double: return a.d;
    case FmtArg::Kind::Int: return static_cast<double>(a.i);
    case FmtArg::Kind::UInt: return static_cast<double>(a.u);
    default: return 0.0;
  }
}

// The stored bytes up to the first NUL, when all of them are ASCII: then
// they read as themselves in the wide form and in every narrow code page.
bool PlainStoredArg(const FmtArg& a, std::string_view& text) {
  std::string_view bytes(a.st.data, a.st.size);
  bytes = bytes.substr(0, bytes.find('\0'));
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  // A view into the argument's own bytes, set only on success; otherwise the caller goes on to
  // StringArg.
  text = bytes;
  return true;
}

template <typename Ch>
void AppendAscii(std::basic_string<Ch>& out, std::string_view ascii) {
  if constexpr (std::is_same_v<Ch, char>) {
    out.append(ascii);
  } else {
    out.append(ascii.begin(), ascii.end());
  }
}

// A directive without flags, width or precision that needs no printf:
// %d and %i, %u, and %s of narrow text (into narrow text) or of stored
// ASCII. False, with no argument taken, for any other.
template <typename Ch, typename Take>
bool AppendPlain(std::basic_string<Ch>& out, Ch conv, int bits, Take& take, UINT narrowCodePage) {
  // Holds the 20 digits of the largest 64-bit value, or a sign and 19 digits. to_chars adds no
  // NUL, so the length comes from r.ptr.
  char buf[24];
  if (conv == 'd' || conv == 'i' || conv == 'u') {
    const FmtArg* a = take();
    long long v = a ? AsSigned(*a) : 0;
    std::to_chars_result r;
    if (conv == 'u') {
      // %u of the int -1 at the default 32 bits: the mask leaves 0xFFFFFFFF, printed as
      // 4294967295.
      auto u = static_cast<unsigned long long>(v);
      if (bits == 8) u &= 0xFF;
      else if (bits == 16) u &= 0xFFFF;
      else if (bits == 32) u &= 0xFFFFFFFFull;
      r = std::to_chars(buf, buf + sizeof buf, u);
    } else {
      // The casts keep the low bits and read them as signed: %hhd of 300 (0x12C) keeps 0x2C and
      // prints 44.
      if (bits == 8) v = static_cast<signed char>(v);
      else if (bits == 16) v = static_cast<short>(v);
      else if (bits == 32) v = static_cast<int>(v);
      r = std::to_chars(buf, buf + sizeof buf, v);
    }
    AppendAscii(out, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    return true;
  }
  // False has to be returned before any take(), as Format then handles the same directive and
  // takes the argument itself.
  if (conv != 's') return false;
  if constexpr (std::is_same_v<Ch, char>) {
    const FmtArg* a = take();
    if (!a) return true;  // as printf of no argument: nothing
    if (a->kind == FmtArg::Kind::Narrow) {
      out.append(a->s ? std::string_view(a->s) : std::string_view("(null)"));
      return true;
    }
    std::string_view text;
    if (a->kind == FmtArg::Kind::Stored && PlainStoredArg(*a, text)) {
      out.append(text);
      return true;
    }
    out += StringArg<char>(*a, narrowCodePage);
    return true;
  } else {
    return false;
  }
}

template <typename Ch>
std::basic_string<Ch> Format(std::basic_string_view<Ch> fmt, std::span<const FmtArg> args, UINT narrowCodePage) {
  std::basic_string<Ch> out;
  out.reserve(fmt.size() + 16 * args.size());
  size_t next = 0;
  // The one place that moves through the arguments. A '*' takes its number before the value, so
  // "%*d" with 6 and 42 prints 42 in width 6. When the arguments run out it gives nullptr, which
  // the conversions treat as 0 or empty text.
  auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };

  size_t i = 0;
  const size_t n = fmt.size();
  while (i < n) {
    if (fmt[i] != '%') {
      // The text up to the next directive in one go.
      const size_t percent = fmt.find(Ch('%'), i);
      const size_t end = percent == std::basic_string_view<Ch>::npos ? n : percent;
      out.append(fmt.substr(i, end - i));
      i = end;
      continue;
    }
    size_t specStart = i;
    ++i;
    if (i < n && fmt[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    std::string flags;
    while (i < n && (fmt[i] == '-' || fmt[i] == '+' || fmt[i] == ' ' || fmt[i] == '#' || fmt[i] == '0')) {
      flags.push_back(static_cast<char>(fmt[i]));
      ++i;
    }
    int width = -1;
    if (i < n && fmt[i] == '*') {
      const FmtArg* a = take();
      width = a ? static_cast<int>(AsSigned(*a)) : 0;
      // As in C, a negative '*' width asks for left alignment: -8 becomes the flag '-' and width
      // 8.
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++i;
    } else {
      while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
        width = (width < 0 ? 0 : width) * 10 + (fmt[i] - '0');
        // Clamped at each digit, so a long number can't overflow the int: the largest step is
        // 100000 * 10 + 9.
        if (width > 100000) width = 100000;
        ++i;
      }
    }
    int precision = -1;
    if (i < n && fmt[i] == '.') {
      ++i;
      // A '.' without digits means precision 0, while -1 stands for no precision given.
      precision = 0;
      if (i < n && fmt[i] == '*') {
        const FmtArg* a = take();
        precision = a ? static_cast<int>(AsSigned(*a)) : 0;
        if (precision < 0) precision = -1;
        ++i;
      } else {
        while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
          precision = precision * 10 + (fmt[i] - '0');
          if (precision > 100000) precision = 100000;
          ++i;
        }
      }
    }
    // Length modifiers: bits of the integer (0 = default 32).
    int bits = 32;
    bool narrowStr = false;
    bool wideStr = false;
    for (;;) {
      if (i >= n) break;
      Ch m = fmt[i];
      if (m == 'h') {
        bits = (bits == 16) ? 8 : 16;
        narrowStr = true;
        ++i;
      } else if (m == 'l') {
        if (i + 1 < n && fmt[i + 1] == 'l') {
          bits = 64;
          i += 2;
        } else {
          bits = 32;
          wideStr = true;
          ++i;
        }
      } else if (m == 'w') {
        wideStr = true;
        ++i;
      } else if (m == 'q' || m == 'j' || m == 'z' || m == 't' || m == 'L') {
        bits = 64;
        ++i;
      } else if (m == 'I') {
        if (i + 2 < n && fmt[i + 1] == '6' && fmt[i + 2] == '4') {
          bits = 64;
          i += 3;
        } else if (i + 2 < n && fmt[i + 1] == '3' && fmt[i + 2] == '2') {
          bits = 32;
          i += 3;
        } else {
          bits = 64;
          ++i;
        }
      } else {
        break;
      }
    }
    (void)narrowStr;
    (void)wideStr;
    // The format ended inside a directive, which is copied as written: "50%" comes out unchanged.
    if (i >= n) {
      out.append(fmt.substr(specStart));
      break;
    }
    Ch conv = fmt[i++];
    // The usual directive of a log line, a bare %d, %u or %s, is written
    // here as printf would write it, without a format of its own.
    if (flags.empty() && width < 0 && precision < 0 && AppendPlain(out, conv, bits, take, narrowCodePage)) continue;
    // Built from the parsed parts instead of the format's text: a '*' is a number by now, and the
    // length modifier can be replaced by the one that fits the variable given to snprintf.
    std::string directive = "%" + flags;
    if (width >= 0) directive += std::to_string(width);
    if (precision >= 0) directive += "." + std::to_string(precision);

    switch (conv) {
      case 'd':
      case 'i': {
        const FmtArg* a = take();
        long long v = a ? AsSigned(*a) : 0;
        if (bits == 8) v = static_cast<signed char>(v);
        else if (bits == 16) v = static_cast<short>(v);
        else if (bits == 32) v = static_cast<int>(v);
        char buf[128];
        std::snprintf(buf, sizeof buf, (directive + "lld").c_str(), v);
        out += Widen<Ch>(buf);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        const FmtArg* a = take();
        // The cast back restores the bits, and the mask then cuts them to the asked size, so %x of
        // -1 prints ffffffff and not sixteen digits.
        unsigned long long v = a ? static_cast<unsigned long long>(AsSigned(*a)) : 0;
        if (bits == 8) v &= 0xFF;
        else if (bits == 16) v &= 0xFFFF;
        else if (bits == 32) v &= 0xFFFFFFFFull;
        char buf[128];
        std::snprintf(buf, sizeof buf, (directive + "ll" + static_cast<char>(conv)).c_str(), v);
        out += Widen<Ch>(buf);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        const FmtArg* a = take();
        double v = a ? AsDouble(*a) : 0.0;
        char buf[512];
        if (precision > 300) directive = "%" + flags + (width >= 0 ? std::to_string(std::min(width, 300)) : "") + ".300";
        if (width > 300) directive = "%" + flags + "300" + (precision >= 0 ? "." + std::to_string(std::min(precision, 300)) : "");
        std::snprintf(buf, sizeof buf, (directive + static_cast<char>(conv)).c_str(), v);
        out += Widen<Ch>(buf);
        break;
      }
      case 'c':
      case 'C': {
        const FmtArg* a = take();
        unsigned long long v = a ? static_cast<unsigned long long>(AsSigned(*a)) : 0;
        std::basic_string<Ch> s;
        if constexpr (std::is_same_v<Ch, char>) {
          if (v < 0x100) s.push_back(static_cast<char>(v));
          else s = WideToMultiByteString(narrowCodePage, std::wstring(1, static_cast<wchar_t>(v)));
        } else {
          s.push_back(static_cast<wchar_t>(v));
        }
        bool left = flags.find('-') != std::string::npos;
        // width is -1 when none was given; pad is then negative and no spaces are added.
        int pad = width - static_cast<int>(s.size());
        if (!left && pad > 0) out.append(static_cast<size_t>(pad), ' ');
        out += s;
        if (left && pad > 0) out.append(static_cast<size_t>(pad), ' ');
        break;
      }
      case 's':
      case 'S':
      case 'Z': {
        const FmtArg* a = take();
        std::basic_string<Ch> s = a ? StringArg<Ch>(*a, narrowCodePage) : std::basic_string<Ch>();
        // Precision and width count units of Ch, which are bytes in narrow text: "%5.2s" of "abc"
        // gives three spaces and "ab".
        if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(static_cast<size_t>(precision));
        bool left = flags.find('-') != std::string::npos;
        int pad = width - static_cast<int>(s.size());
        if (!left && pad > 0) out.append(static_cast<size_t>(pad), ' ');
        out += s;
        if (left && pad > 0) out.append(static_cast<size_t>(pad), ' ');
        break;
      }
      case 'p': {
        const FmtArg* a = take();
        unsigned long long v = a ? static_cast<unsigned long long>(AsSigned(*a)) : 0;
        char buf[64];
        // A fixed form: upper-case hex with zeros up to two digits per pointer byte and no 0x. The
        // parsed flags, width and precision are not used.
        std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(sizeof(void*) * 2), v);
        out += Widen<Ch>(buf);
        break;
      }
      // The argument is still taken, so that the directives after it keep theirs.
      case 'n':
        take();  // never written through
        break;
      default:
        out.append(fmt.substr(specStart, i - specStart));
        break;
    }
  }
  return out;
}

}  // namespace

std::string FormatArgs(std::string_view fmt, std::span<const FmtArg> args, UINT narrowCodePage) {
  return Format<char>(fmt, args, narrowCodePage);
}
std::wstring FormatArgs(std::wstring_view fmt, std::span<const FmtArg> args) {
  // For a wide format the code page serves to decode narrow arguments.
  return Format<wchar_t>(fmt, args, kAnsiCodePage);
}
